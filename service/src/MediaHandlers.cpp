#include "Handlers.h"
#include "Png.h"
#include "ServiceLog.h"

namespace plastinka::service {
namespace {

std::optional<int64_t> number(const std::string& text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    return std::stoll(text);
}

}  // namespace

void handleAudio(Context& ctx, const Request& req, Response& res) {
    const auto aid = number(req.matches[1].str());
    if (!aid || !ctx.store.recording(*aid)) {
        res.status = 404;
        res.set_content("no such recording\n", "text/plain; charset=utf-8");
        return;
    }
    const auto mp3 = ctx.tones.mp3(*aid);
    const auto size = static_cast<int64_t>(mp3->size());
    res.set_header("Accept-Ranges", "bytes");

    // One range is answered with 206; several are answered with the whole
    // body (allowed, and no player asks for more than one).
    if (req.ranges.size() == 1) {
        auto [first, last] = req.ranges[0];
        if (first < 0) {  // suffix: the last N bytes
            first = std::max<int64_t>(0, size - last);
            last = size - 1;
        } else if (last < 0 || last >= size) {
            last = size - 1;
        }
        if (first >= size || first > last) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            return;
        }
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                            std::to_string(last) + "/" + std::to_string(size));
        res.set_content(
            mp3->substr(static_cast<size_t>(first), static_cast<size_t>(last - first + 1)),
            "audio/mpeg");
        return;
    }
    res.set_content(*mp3, "audio/mpeg");
}

void handlePhoto(Context& ctx, const Request& req, Response& res) {
    const auto user = number(req.matches[1].str());
    const auto size = number(req.matches[2].str());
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
