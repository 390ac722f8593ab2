// Making a cover smaller: JPEG and PNG decoded (libjpeg, libpng), scaled by
// averaging each target pixel's area, written as JPEG.
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CoverArt.h"

namespace plastinka::service::subsonic {
namespace {

// Pictures larger than this are not decoded at all (memory for hostile files).
constexpr long kMaxPixels = 40'000'000;

// Decoded pixels as packed 8-bit RGB rows with no padding, 3 bytes per pixel, so rgb holds width ×
// height × 3 bytes.
struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// base is the first member, so the err pointer that libjpeg hands back points at the whole struct
// as well; that is how onJpegError reaches jump.
struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Replaces libjpeg's error exit, which must not return, with a jump back to decodeJpeg's setjmp.
void onJpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

std::optional<Image> decodeJpeg(const std::string& bytes) {
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = onJpegError;
    error.base.output_message = [](j_common_ptr) {};
    Image image;
    // setjmp answers 0 on the first pass and 1 when onJpegError jumps back here. The decoder is
    // then torn down and the picture counts as undecodable.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Checked after the header and before any pixel memory is allocated. Example: 8000 × 6000 is
    // 48 million pixels, above the limit, so the answer is none.
    if (static_cast<long>(info.image_width) * info.image_height > kMaxPixels) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    // RGB output makes each scanline match Image's 3-byte layout.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image.width = static_cast<int>(info.output_width);
    image.height = static_cast<int>(info.output_height);
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    // Reads one scanline per call into the row that output_scanline names.
    while (info.output_scanline < info.output_height) {
        unsigned char* row =
            image.rgb.data() + static_cast<size_t>(info.output_scanline) * image.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

std::optional<Image> decodePng(const std::string& bytes) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    // The simplified libpng API reads only the header here, so the size check runs before any
    // pixel buffer exists.
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return std::nullopt;
    if (static_cast<long>(png.width) * png.height > kMaxPixels) {
        png_image_free(&png);
        return std::nullopt;
    }
    // Set before PNG_IMAGE_SIZE, which takes its size from format: width × height × 3 here. A row
    // stride of 0 in finish_read means packed rows.
    png.format = PNG_FORMAT_RGB;
    Image image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    return image;
}

// A box filter: each output pixel averages the input rectangle [x0, x1) × [y0, y1) it covers.
// Example: scaling 1000 columns to 300 averages columns 0–2, then 3–5, then 6–9, since 3000 / 300
// = 10. The max(… + 1) keeps each box at least one pixel wide, so enlarging repeats pixels and n
// is never zero. Products go through long to avoid int overflow.
Image scale(const Image& in, int width, int height) {
    Image out;
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const int y0 = static_cast<int>(static_cast<long>(y) * in.height / height);
        const int y1 =
            std::max(y0 + 1, static_cast<int>(static_cast<long>(y + 1) * in.height / height));
        for (int x = 0; x < width; ++x) {
            const int x0 = static_cast<int>(static_cast<long>(x) * in.width / width);
            const int x1 =
                std::max(x0 + 1, static_cast<int>(static_cast<long>(x + 1) * in.width / width));
            long sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                const unsigned char* p =
                    in.rgb.data() + (static_cast<size_t>(sy) * in.width + x0) * 3;
                for (int sx = x0; sx < x1; ++sx, p += 3) {
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            }
            const long n = static_cast<long>(y1 - y0) * (x1 - x0);
            unsigned char* q = out.rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
            // The average is truncated by integer division.
            for (int c = 0; c < 3; ++c) q[c] = static_cast<unsigned char>(sum[c] / n);
        }
    }
    return out;
}

// Encodes packed RGB at quality 85 into a buffer that jpeg_mem_dest allocates and sizes. The bytes
// are copied out before the buffer is freed.
std::string encodeJpeg(const Image& image) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // jpeg_write_scanlines takes non-const rows, hence the const_cast; it only reads them.
        auto* row = const_cast<unsigned char*>(image.rgb.data()) +
                    static_cast<size_t>(info.next_scanline) * image.width * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

}  // namespace

// Only image/jpeg and image/png are decoded; other types, undecodable bytes and zero sizes answer
// none. A picture already within size × size comes back unchanged, in its own format. Otherwise
// the longer side becomes size and the other keeps the ratio: at 300, 1200 × 800 gives 300 × 200,
// 800 × 1200 gives 200 × 300, and a square gives 300 × 300.
std::optional<Picture> scaledToFit(const Picture& picture, int size) {
    std::optional<Image> image;
    if (picture.contentType == "image/jpeg")
        image = decodeJpeg(picture.bytes);
    else if (picture.contentType == "image/png")
        image = decodePng(picture.bytes);
    if (!image || image->width <= 0 || image->height <= 0) return std::nullopt;
    if (image->width <= size && image->height <= size) return picture;
    int width = size, height = size;
    if (image->width > image->height) {
        // max(1, …) keeps a very thin picture at least one pixel high: 3000 × 2 at 300 would
        // otherwise round to 0 rows.
        height =
            std::max(1, static_cast<int>(static_cast<long>(size) * image->height / image->width));
    } else {
        width =
            std::max(1, static_cast<int>(static_cast<long>(size) * image->width / image->height));
    }
    return Picture{encodeJpeg(scale(*image, width, height)), "image/jpeg"};
}

}  // namespace plastinka::service::subsonic
