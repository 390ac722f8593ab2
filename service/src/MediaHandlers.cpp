/*
 * Serves the media routes: audio from a music folder file or from generated bytes, and generated
 * profile photos. Both audio paths go through requestedPart, which reads a single byte range, sets
 * Accept-Ranges, Content-Range and status 206 or 416, and returns the bounds to send.
 * serveMusicFile then streams those bounds from an open file descriptor, while serveBytes slices a
 * string held in memory.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Handlers.h"
#include "MusicLibrary.h"
#include "Png.h"
#include "ServiceLog.h"

namespace plastinka::service {
namespace {

std::optional<int64_t> number(const std::string& text) {
    // Up to 18 digits always fit in int64_t, so longer texts count as no number.
    if (text.empty() || text.size() > 18) return std::nullopt;
    return std::stoll(text);
}

void notFound(Response& res) {
    res.status = 404;
    res.set_content("no such recording\n", "text/plain; charset=utf-8");
}

// The part of a body of `size` bytes that the request asks for. One range is
// answered with 206; several with the whole body (allowed, and no player asks
// for more than one). False when the range lies beyond the body (416 set).
bool requestedPart(const Request& req, Response& res, int64_t size, int64_t& first, int64_t& last) {
    res.set_header("Accept-Ranges", "bytes");
    first = 0;
    // Whole body by default: for 1000 bytes, 0 to 999.
    last = size - 1;
    // No range or several ranges: the whole body, with the status left as it is.
    if (req.ranges.size() != 1) return true;
    auto [from, to] = req.ranges[0];
    // Here `to` holds N: bytes=-500 of a 1000-byte body gives from 500, to 999; an N larger than
    // the body starts from 0.
    if (from < 0) {  // suffix: the last N bytes
        from = std::max<int64_t>(0, size - to);
        to = size - 1;
    } else if (to < 0 || to >= size) {
        to = size - 1;
    }
    if (from >= size || from > to) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        return false;
    }
    first = from;
    last = to;
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) +
                                        "/" + std::to_string(size));
    return true;
}

}  // namespace

// Streams a music file from disk, a piece at a time, so a long recording
// never sits whole in memory.
bool serveMusicFile(const MusicLibrary::Served& file, const Request& req, Response& res) {
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        logLine("warning", "a music file could not be opened for streaming");
        return false;
    }
    // The descriptor is shared with the provider, which runs after this function returns; it is
    // closed when the last copy of the lambda goes.
    auto handle = std::shared_ptr<int>(new int(fd), [](int* p) {
        ::close(*p);
        delete p;
    });
    int64_t first = 0, last = 0;
    // A 416 is already set; true keeps the caller from answering 404 over it.
    if (!requestedPart(req, res, static_cast<int64_t>(st.st_size), first, last)) return true;
    const auto length = static_cast<size_t>(last - first + 1);
    res.set_content_provider(
        length, file.format.contentType,
        [handle, first](size_t offset, size_t wanted, httplib::DataSink& sink) {
            char buffer[64 * 1024];
            const ssize_t got = ::pread(*handle, buffer, std::min(wanted, sizeof buffer),
                                        static_cast<off_t>(first + static_cast<int64_t>(offset)));
            // A file cut short while it streams ends the connection early.
            if (got <= 0) return false;
            return sink.write(buffer, static_cast<size_t>(got));
        });
    return true;
}

void serveBytes(const std::string& bytes, const std::string& type, const Request& req,
                Response& res) {
    int64_t first = 0, last = 0;
    if (!requestedPart(req, res, static_cast<int64_t>(bytes.size()), first, last)) return;
    // Only one range that lies within the body sets 206; otherwise the whole string is sent.
    if (res.status == 206) {
        res.set_content(
            bytes.substr(static_cast<size_t>(first), static_cast<size_t>(last - first + 1)), type);
    } else {
        res.set_content(bytes, type);
    }
}

void handleAudio(Context& ctx, const Request& req, Response& res) {
    const auto aid = number(req.matches[1].str());
    // Without a second capture the route is the .mp3 one.
    const std::string extension = req.matches.size() > 2 ? req.matches[2].str() : "mp3";
    // The recording must exist in the store before either source is tried.
    if (!aid || !ctx.store.recording(*aid)) return notFound(res);
    if (ctx.library) {
        if (const auto file = ctx.library->fileFor(*aid)) {
            // A folder file is served only under its own extension.
            if (file->format.extension != extension) return notFound(res);
            if (!serveMusicFile(*file, req, res)) notFound(res);
            return;
        }
    }
    // Recordings not from the folder are served only as generated mp3.
    if (extension != "mp3") return notFound(res);
    serveBytes(*ctx.tones.mp3(*aid), "audio/mpeg", req, res);
}

void handlePhoto(Context& ctx, const Request& req, Response& res) {
    const auto user = number(req.matches[1].str());
    const auto size = number(req.matches[2].str());
    // Only sizes 50, 100 and 200 exist, and only for accounts the store knows.
    if (!user || !size || (*size != 50 && *size != 100 && *size != 200) ||
        !ctx.store.account(*user)) {
        res.status = 404;
        res.set_content("no such photo\n", "text/plain; charset=utf-8");
        return;
    }
    res.set_header("Cache-Control", "max-age=3600");
    res.set_content(makeProfilePhotoPng(*user, static_cast<int>(*size)), "image/png");
}

}  // namespace plastinka::service
