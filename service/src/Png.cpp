/*
 * Builds a PNG image in memory: a row-by-row RGB pixel buffer is wrapped in a zlib stream of
 * stored blocks and packed into IHDR, IDAT and IEND chunks, each with its big-endian length and
 * CRC. The colours come from the user id alone, so the same id and size always yield the same
 * bytes.
 */
#include "Png.h"

#include <array>
#include <vector>

namespace plastinka::service {
namespace {

// Table-driven CRC-32 as PNG chunks need it, taken over the data from `from` to the end. The table
// is built once, on the first call.
uint32_t crc32(const std::string& data, size_t from) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = from; i < data.size(); ++i) {
        c = table[(c ^ static_cast<uint8_t>(data[i])) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

void put32(std::string& out, uint32_t v) {
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

// The CRC covers the type and the data but not the length, which is why start is taken after the
// length is written.
void chunk(std::string& png, const char* type, const std::string& data) {
    put32(png, static_cast<uint32_t>(data.size()));
    const size_t start = png.size();
    png += type;
    png += data;
    put32(png, crc32(png, start));
}

// Each stored block holds at most 65535 bytes and starts with its length and the length's
// complement, both low byte first; the last block's header byte is 1. The loop runs at least once,
// so empty input still gets one empty final block.
std::string zlibStored(const std::string& raw) {
    std::string out = "\x78\x01";
    size_t offset = 0;
    do {
        const size_t length = std::min<size_t>(65535, raw.size() - offset);
        const bool last = offset + length == raw.size();
        out += static_cast<char>(last ? 1 : 0);
        out += static_cast<char>(length & 0xFF);
        out += static_cast<char>(length >> 8);
        out += static_cast<char>(~length & 0xFF);
        out += static_cast<char>((~length >> 8) & 0xFF);
        out.append(raw, offset, length);
        offset += length;
    } while (offset < raw.size());
    // Adler-32 of the uncompressed bytes, written big-endian after the last block as zlib
    // requires.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(out, (b << 16) | a);
    return out;
}

}  // namespace

std::string makeProfilePhotoPng(int64_t userId, int size) {
    // Multiplying by a fixed constant modulo 2^32 spreads neighbouring ids apart, so accounts 1
    // and 2 get unlike colours.
    const uint32_t seed = static_cast<uint32_t>(userId) * 2654435761u;
    // Seven bits per channel keep the start colour within 40..167, 60..187 and 90..217, so the
    // disc's lightening still fits in a byte.
    const int r0 = 40 + (seed & 0x7F), g0 = 60 + ((seed >> 8) & 0x7F),
              b0 = 90 + ((seed >> 16) & 0x7F);
    std::string raw;
    // Each row is one filter byte plus three bytes per pixel: size 64 gives 64 × 193 = 12352
    // bytes.
    raw.reserve(static_cast<size_t>(size) * (size * 3 + 1));
    const double centre = size / 2.0, radius = size * 0.3;
    for (int y = 0; y < size; ++y) {
        raw += '\0';  // filter: none
        for (int x = 0; x < size; ++x) {
            // t rises from 0 at the top-left corner to just under 1 at the bottom-right, fading
            // the start colour toward (20, 40, 70).
            const double t = static_cast<double>(x + y) / (2.0 * size);
            int r = static_cast<int>(r0 * (1 - t) + 20 * t);
            int g = static_cast<int>(g0 * (1 - t) + 40 * t);
            int b = static_cast<int>(b0 * (1 - t) + 70 * t);
            const double dx = x - centre, dy = y - centre;
            // Pixels closer than 0.3 × size to the centre are averaged with white; for size 100
            // this is a disc of radius 30 around (50, 50).
            if (dx * dx + dy * dy < radius * radius) {
                r = (r + 255) / 2, g = (g + 255) / 2, b = (b + 255) / 2;
            }
            raw += static_cast<char>(r);
            raw += static_cast<char>(g);
            raw += static_cast<char>(b);
        }
    }
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32(header, static_cast<uint32_t>(size));
    put32(header, static_cast<uint32_t>(size));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", zlibStored(raw));
    chunk(png, "IEND", "");
    return png;
}

}  // namespace plastinka::service
