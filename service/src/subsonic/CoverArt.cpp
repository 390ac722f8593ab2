/*
 * Finds a cover picture for a music file. embedded() picks a TagLib reader by the extension that
 * formatForFileName recognises and takes the front cover from the tags, or else the first picture.
 * When that yields nothing or throws, beside() tries fixed file names in the file's folder,
 * accepting only regular files that resolve canonically under the music root. Both paths drop
 * pictures that are empty or larger than kMaxPictureBytes. sniffType labels the bytes by their
 * leading signature and trusts a declared type only when it starts with "image/".
 */
#include "CoverArt.h"

#include <sys/stat.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <filesystem>
#include <fstream>

#include "AudioFormat.h"

namespace plastinka::service::subsonic {
namespace fs = std::filesystem;
namespace {

// 20 << 20 is 20 MiB, which is 20,971,520 bytes.
constexpr size_t kMaxPictureBytes = 20 << 20;

// rfind(x, 0) == 0 is a starts-with test. When no signature matches, a declared "image/webp" is
// kept, but "" or "text/plain" becomes application/octet-stream.
std::string sniffType(const std::string& bytes, const std::string& declared) {
    if (bytes.rfind("\xFF\xD8\xFF", 0) == 0) return "image/jpeg";
    if (bytes.rfind("\x89PNG", 0) == 0) return "image/png";
    if (bytes.rfind("GIF8", 0) == 0) return "image/gif";
    return declared.rfind("image/", 0) == 0 ? declared : "application/octet-stream";
}

std::optional<Picture> make(const TagLib::ByteVector& data, const TagLib::String& mime) {
    if (data.isEmpty() || data.size() > kMaxPictureBytes) return std::nullopt;
    std::string bytes(data.data(), data.size());
    return Picture{bytes, sniffType(bytes, mime.to8Bit())};
}

// Prefers a FrontCover and stops at the first one; without one, the first picture in list order
// wins. Example: for the types [Other, FrontCover, FrontCover], the second entry is picked. Vorbis
// and Opus comments use the same picture type, so they come through here too.
std::optional<Picture> fromFlacPictures(const TagLib::List<TagLib::FLAC::Picture*>& pictures) {
    const TagLib::FLAC::Picture* chosen = nullptr;
    for (const auto* p : pictures) {
        if (!chosen || p->type() == TagLib::FLAC::Picture::FrontCover) chosen = p;
        if (p->type() == TagLib::FLAC::Picture::FrontCover) break;
    }
    if (!chosen) return std::nullopt;
    return make(chosen->data(), chosen->mimeType());
}

std::optional<Picture> embedded(const std::string& path) {
    const auto format = formatForFileName(path);
    if (!format) return std::nullopt;
    const std::string& ext = format->extension;
    if (ext == "mp3") {
        // The false argument skips reading audio properties, since only the tags are needed.
        TagLib::MPEG::File file(path.c_str(), false);
        if (!file.isValid() || !file.ID3v2Tag()) return std::nullopt;
        const auto& frames = file.ID3v2Tag()->frameListMap()["APIC"];
        const TagLib::ID3v2::AttachedPictureFrame* chosen = nullptr;
        for (const auto* frame : frames) {
            // The dynamic_cast skips any frame listed under APIC that was not parsed as an
            // attached picture.
            const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
            if (!picture) continue;
            if (!chosen || picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover) {
                chosen = picture;
            }
            if (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover) break;
        }
        if (!chosen) return std::nullopt;
        return make(chosen->picture(), chosen->mimeType());
    }
    if (ext == "flac") {
        TagLib::FLAC::File file(path.c_str(), false);
        if (!file.isValid()) return std::nullopt;
        return fromFlacPictures(file.pictureList());
    }
    if (ext == "ogg" || ext == "oga") {
        TagLib::Ogg::Vorbis::File file(path.c_str(), false);
        if (!file.isValid() || !file.tag()) return std::nullopt;
        return fromFlacPictures(file.tag()->pictureList());
    }
    if (ext == "opus") {
        TagLib::Ogg::Opus::File file(path.c_str(), false);
        if (!file.isValid() || !file.tag()) return std::nullopt;
        return fromFlacPictures(file.tag()->pictureList());
    }
    if (ext == "m4a") {
        TagLib::MP4::File file(path.c_str(), false);
        if (!file.isValid() || !file.tag() || !file.tag()->contains("covr")) return std::nullopt;
        const auto covers = file.tag()->item("covr").toCoverArtList();
        if (covers.isEmpty()) return std::nullopt;
        // MP4 covers carry no front-cover mark, so the first one is taken; the empty declared type
        // leaves the choice of type to sniffType.
        return make(covers.front().data(), "");
    }
    return std::nullopt;
}

// True only when path lies strictly below root: "/music/a" is inside "/music", while "/music2/a"
// and "/music" itself are not.
bool inside(const fs::path& path, const fs::path& root) {
    const std::string p = path.string(), r = root.string();
    return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/';
}

// canonical follows symbolic links, so a cover.jpg that links outside root resolves outside it and
// is skipped. Candidates are tried in list order and the first readable, non-empty one wins. A
// failing canonical skips only that name, because each successful call clears error.
std::optional<Picture> beside(const std::string& musicFile, const std::string& root) {
    std::error_code error;
    const fs::path canonicalRoot = fs::canonical(root, error);
    if (error) return std::nullopt;
    const fs::path folder = fs::path(musicFile).parent_path();
    for (const char* name : {"cover.jpg", "folder.jpg", "cover.png", "folder.png", "Cover.jpg",
                             "Folder.jpg", "front.jpg"}) {
        const fs::path candidate = fs::canonical(folder / name, error);
        if (error) continue;
        struct stat st {};
        if (!inside(candidate, canonicalRoot) || ::stat(candidate.c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kMaxPictureBytes) {
            continue;
        }
        std::ifstream in(candidate, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        if (bytes.empty()) continue;
        return Picture{bytes, sniffType(bytes, "")};
    }
    return std::nullopt;
}

}  // namespace

// Embedded art wins over files beside the music; root only limits the beside() search.
std::optional<Picture> pictureOf(const std::string& musicFile, const std::string& root) {
    try {
        if (auto picture = embedded(musicFile)) return picture;
    } catch (const std::exception&) {
        // A damaged tag is no picture; the files beside it may still be one.
    }
    return beside(musicFile, root);
}

}  // namespace plastinka::service::subsonic
