/*
 * Builds the engine's shared core and starts GStreamer only on demand. The constructor prepares
 * the HTTPS CA bundle and the WAV recorder. start() launches a single warm-up thread, which calls
 * ready() to run gst_init_check once and then preloads the playback plugins. MediaEngine only
 * forwards to the shared EngineCore, whose destructor joins the warm-up thread and deletes the
 * bundle file.
 */
#include "platform/media/MediaEngine.h"

#include <gst/gst.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/media/EngineCore.h"

namespace plastinka::inline platform::inline media {
namespace {

constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

// Writes the system's authorities followed by the configured one into a new
// private file and returns its path ("" on failure, which is logged).
std::string makeCaBundle(const std::string& caFile) {
    std::string error;
    auto extra = files::readAll(caFile, &error);
    if (!extra) {
        log::error("HTTPS streams: cannot read the CA file: " + error);
        return {};
    }
    // A missing system bundle leaves only the configured authority. The added newline keeps the
    // two PEM texts from running into each other.
    std::string bundle = files::readAll(kSystemBundle).value_or(std::string());
    if (!bundle.empty() && bundle.back() != '\n') bundle += '\n';
    bundle += *extra;

    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string pattern =
        std::string(runtime && *runtime ? runtime : "/tmp") + "/plastinka-ca-XXXXXX.pem";
    // mkstemps fills in the six Xs, keeps the 4-character ".pem" suffix and creates the file so
    // that the name is reserved; it is closed at once and then written by path.
    int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0) {
        log::error("HTTPS streams: cannot create a CA bundle in " + pattern);
        return {};
    }
    ::close(fd);
    if (!files::writeAtomically(pattern, bundle, &error)) {
        log::error("HTTPS streams: cannot write the CA bundle: " + error);
        files::remove(pattern);
        return {};
    }
    return pattern;
}

void loadPlaybackPlugins() {
    for (const char* name :
         {"playbin", "uridecodebin", "typefind", "mpegaudioparse", "mpg123audiodec", "audioconvert",
          "audioresample", "volume", "autoaudiosink", "fakesink", "appsink", "filesrc",
          "souphttpsrc", "queue2"}) {
        // Features that are not installed are skipped; loading one maps its plugin now, so the
        // first pipeline does not have to.
        GstElementFactory* factory = gst_element_factory_find(name);
        if (!factory) continue;
        if (GstPluginFeature* loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory))) {
            gst_object_unref(loaded);
        }
        gst_object_unref(factory);
    }
}

}  // namespace

EngineCore::EngineCore(MainQueue& mainQueue, AudioSettings s)
    : main(mainQueue), settings(std::move(s)) {
    if (!settings.caFile.empty()) caBundle = makeCaBundle(settings.caFile);
    if (settings.sink.kind == AudioSink::Kind::WavFile) {
        std::string why;
        recorder = std::make_unique<WavRecorder>(settings.sink.path, &why);
        if (!recorder->isOpen()) {
            log::error("Audio: WAV capture off: " + why);
        } else {
            log::info("Audio output: WAV capture into " + settings.sink.path);
        }
    } else if (settings.sink.kind == AudioSink::Kind::Fake) {
        log::info("Audio output: none (fake sink)");
    }
}

void EngineCore::start() {
    std::call_once(startOnce, [this] {
        warmUp = std::thread([this] {
            // When GStreamer fails to start, no plugins are loaded; ready() has already logged
            // why.
            if (ready()) loadPlaybackPlugins();
        });
    });
}

bool EngineCore::ready() {
    // call_once makes concurrent callers wait for the single gst_init_check, and its completion
    // publishes usable and initError to all of them.
    std::call_once(initOnce, [this] {
        GError* error = nullptr;
        usable = gst_init_check(nullptr, nullptr, &error);
        if (!usable) {
            initError = error ? error->message : "unknown reason";
            log::error("Audio: GStreamer cannot start: " + initError);
            if (error) g_error_free(error);
        }
    });
    return usable;
}

EngineCore::~EngineCore() {
    // The warm-up thread uses this core, so it has to end before the members are destroyed.
    if (warmUp.joinable()) warmUp.join();
    if (!caBundle.empty()) files::remove(caBundle);
}

MediaEngine::MediaEngine(MainQueue& mainQueue, AudioSettings settings)
    : core_(std::make_shared<media::EngineCore>(mainQueue, std::move(settings))) {}

MediaEngine::~MediaEngine() = default;

const AudioSettings& MediaEngine::settings() const { return core_->settings; }
MainQueue& MediaEngine::mainQueue() const { return core_->main; }
bool MediaEngine::isUsable() const { return core_->ready(); }
void MediaEngine::prepare() { core_->start(); }

void MediaEngine::setVolume(double volume) {
    // A NaN would pass through std::clamp unchanged, so it is dropped and the old volume is kept;
    // for example, 1.5 stores 1.0.
    if (std::isnan(volume)) return;
    core_->volume.store(std::clamp(volume, 0.0, 1.0));
}
double MediaEngine::volume() const { return core_->volume.load(); }

}  // namespace plastinka::platform::media
