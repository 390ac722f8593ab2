// Streams: length, type, ranges, and the sound itself (decoded with
// GStreamer, so the tone formula is checked on real MP3 output).
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <filesystem>
#include <fstream>

#include "ContractSupport.h"

using namespace contract;

namespace {

// Uses the suite-wide service and its token.
class ServiceMedia : public SharedService {};

// Mono 16-bit samples and their rate.
struct Decoded {
    std::vector<int16_t> samples;
    int rate = 0;
};

// Builds a GStreamer pipeline from text: the file is decoded, then converted and resampled into
// caps fixed at S16LE, mono and 44100 Hz, and fed into an appsink; sync=false lets it pull samples
// as fast as decoding goes. The loop ends when a pull returns nothing, at end of stream or after
// 20 s. If the pipeline cannot be built, the failure is recorded and an empty result comes back.
Decoded decodeMp3(const std::string& path) {
    gst_init(nullptr, nullptr);
    GError* error = nullptr;
    const std::string description = "filesrc location=\"" + path +
                                    "\" ! decodebin ! audioconvert ! audioresample ! "
                                    "audio/x-raw,format=S16LE,channels=1,rate=44100 ! "
                                    "appsink name=sink sync=false";
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    Decoded out;
    if (!pipeline) {
        ADD_FAILURE() << "cannot build the decoder: " << (error ? error->message : "?");
        g_clear_error(&error);
        return out;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // The rate is set from the fixed caps, not read from the stream.
    out.rate = 44100;
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 20 * GST_SECOND)) {
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const auto* data = reinterpret_cast<const int16_t*>(map.data);
            // Two bytes per S16 sample, so the byte size is halved.
            out.samples.insert(out.samples.end(), data, data + map.size / 2);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return out;
}

TEST_F(ServiceMedia, StreamHasLengthTypeAndRanges) {
    const Json list = response(service(), "audio.get", "uid=1", token());
    const std::string url = list[2]["url"];
    const std::string path = url.substr(service().baseUrl().size());
    const HttpReply full = service().get(path);
    ASSERT_EQ(full.status, 200);
    EXPECT_EQ(full.header("Content-Type"), "audio/mpeg");
    EXPECT_EQ(full.header("Accept-Ranges"), "bytes");
    EXPECT_EQ(full.header("Content-Length"), std::to_string(full.body.size()));
    const size_t size = full.body.size();
    ASSERT_GT(size, 20000u);
    const std::string total = "/" + std::to_string(size);

    struct Case {
        std::string range;
        size_t first, last;
    };
    // For example, with a size of 30000, "bytes=-500" means 29500-29999, and an end past the body
    // is clamped to 29999.
    const std::vector<Case> cases{
        {"bytes=0-99", 0, 99},
        {"bytes=1000-", 1000, size - 1},
        {"bytes=-500", size - 500, size - 1},
        {"bytes=10-" + std::to_string(size + 5000), 10, size - 1},  // end beyond the body
    };
    for (const Case& c : cases) {
        const HttpReply part = service().get(path, {{"Range", c.range}});
        EXPECT_EQ(part.status, 206) << c.range;
        EXPECT_EQ(part.header("Content-Range"),
                  "bytes " + std::to_string(c.first) + "-" + std::to_string(c.last) + total)
            << c.range;
        EXPECT_EQ(part.body, full.body.substr(c.first, c.last - c.first + 1)) << c.range;
    }
    const HttpReply beyond =
        service().get(path, {{"Range", "bytes=" + std::to_string(size) + "-"}});
    EXPECT_EQ(beyond.status, 416);
    EXPECT_EQ(beyond.header("Content-Range"), "bytes *" + total);

    // Both an unknown aid and a name that is not a number answer 404.
    EXPECT_EQ(service().get("/audio/999999.mp3").status, 404);
    EXPECT_EQ(service().get("/audio/abc.mp3").status, 404);
}

TEST_F(ServiceMedia, EachRecordingIsTheToneOfItsAid) {
    const Json list = response(service(), "audio.get", "uid=1", token());
    const auto dir =
        std::filesystem::temp_directory_path() / ("plastinka-tone-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Rows 0, 11 and 29 are checked, so the demo list needs at least 30 records.
    for (size_t index : {size_t{0}, size_t{11}, size_t{29}}) {
        const int64_t aid = list[index]["aid"];
        const std::string url = list[index]["url"];
        const HttpReply mp3 = service().get(url.substr(service().baseUrl().size()));
        ASSERT_EQ(mp3.status, 200);
        const std::string file = (dir / (std::to_string(aid) + ".mp3")).string();
        // Written to a file because the pipeline reads from a file source.
        std::ofstream(file, std::ios::binary) << mp3.body;

        const Decoded sound = decodeMp3(file);
        ASSERT_GT(sound.samples.size(), 44100u) << aid;
        const double seconds = static_cast<double>(sound.samples.size()) / sound.rate;
        // The decoded length must be within 0.2 s of the tone formula, and the listed duration
        // must equal the formula exactly.
        EXPECT_NEAR(seconds, plastinka::testing::toneDurationSeconds(aid), 0.2) << aid;
        EXPECT_EQ(list[index]["duration"], plastinka::testing::toneDurationSeconds(aid));

        // Count rising zero crossings over the middle second.
        const size_t from = sound.samples.size() / 2 - 22050, to = from + 44100;
        int crossings = 0;
        for (size_t i = from + 1; i < to; ++i) {
            if (sound.samples[i - 1] < 0 && sound.samples[i] >= 0) ++crossings;
        }
        const double expected = plastinka::testing::toneFrequency(aid);
        EXPECT_NEAR(crossings, expected, expected * 0.01 + 2) << "aid " << aid;
    }
    // The folder for decoded files is removed after all three checks.
    std::filesystem::remove_all(dir);
}

}  // namespace
