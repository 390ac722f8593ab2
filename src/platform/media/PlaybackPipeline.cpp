/*
 * Wraps one GStreamer playbin that plays a single address. create() checks the address and builds
 * playbin with a sink chosen from the engine settings: the automatic device, a capture bin feeding
 * the WAV recorder, or a silent sink. Bus messages are read on GStreamer's own threads by a sync
 * handler, turned into Events and posted to the engine thread, where deliver() hands them to the
 * listener. stop() sets the pipeline to NULL and clears the listener; after it, state changes,
 * seeks and queries fail or return nothing, and the destructor removes the bus handler before
 * releasing the elements.
 */
#include "platform/media/PlaybackPipeline.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <cctype>
#include <chrono>

#include "platform/Log.h"
#include "platform/media/EngineCore.h"

namespace plastinka::inline platform::inline media {
namespace {

// The domain of every ErrorRecord made here, both for failures to build and for errors posted by
// the pipeline.
constexpr const char* kErrorDomain = "MediaErrorDomain";
// playbin's "flags": audio only, with software volume.
constexpr int kPlayFlagAudio = 1 << 1;
constexpr int kPlayFlagSoftVolume = 1 << 4;
// The capture bin converts and resamples whatever is decoded to this one format, so the recorder
// receives the same byte layout for any source.
constexpr const char* kCaptureCaps =
    "audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=2";

// What the bus handler needs; it lives as long as the handler is installed.
struct BusContext {
    // Weak, since the context belongs to playbin's bus, which the pipeline owns: a strong
    // reference would keep the pipeline alive through its own bus.
    std::weak_ptr<PlaybackPipeline> pipeline;
    std::shared_ptr<EngineCore> core;
    std::string uri;
    // Shared with the pipeline: written from streaming threads by tag messages, read by duration()
    // on any thread.
    std::shared_ptr<std::atomic<unsigned>> bitrate;
};

// Builds the text from the GError message plus the source element and the last debug line; with
// element "src" and debug "x\ny" it reads "<message> (src: y)", with only an element "<message>
// (src)". The full debug text is kept in userInfo.
ErrorRecord errorFromMessage(GstMessage* message, const std::string& uri) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    ErrorRecord record;
    record.domain = kErrorDomain;
    // Code 0 and a generic text stand in when the message carries no GError.
    record.code = error ? error->code : 0;
    record.description = error && error->message ? error->message : "playback error";
    // GStreamer's own text is often generic ("Internal data stream error."):
    // name the element and add the last line of its details.
    std::string element = GST_MESSAGE_SRC_NAME(message) ? GST_MESSAGE_SRC_NAME(message) : "";
    std::string detail;
    if (debug) {
        detail = debug;
        auto newline = detail.find_last_of('\n');
        if (newline != std::string::npos) detail = detail.substr(newline + 1);
        // The full debug text is still stored below; only the suffix added to the description is
        // dropped.
        if (detail.size() > 200) detail.clear();  // a path or a dump, not a reason
        record.userInfo["debug"] = debug;
    }
    if (!element.empty() || !detail.empty()) {
        record.description +=
            " (" + element + (element.empty() || detail.empty() ? "" : ": ") + detail + ")";
    }
    record.userInfo["address"] = uri;
    // gst_message_parse_error hands out copies, which are freed here after their text has been
    // copied into the record.
    if (error) g_error_free(error);
    g_free(debug);
    return record;
}

// Reads what the player needs from a message of the pipeline's bus.
void readBusMessage(GstMessage* message, BusContext* context);

// Every message is handled here, on the thread that posts it, and dropped:
// nobody pops the bus. A dropped message must be released by the handler;
// one kept would hold its source element, and through it the whole pipeline
// with its bus and sockets, for ever.
GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
    readBusMessage(message, static_cast<BusContext*>(data));
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void readBusMessage(GstMessage* message, BusContext* context) {
    // Prerolled is the default kind, so ASYNC_DONE needs no assignment of its own.
    PlaybackPipeline::Event event{PlaybackPipeline::EventKind::Prerolled, {}, 0};
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ASYNC_DONE:
            break;
        case GST_MESSAGE_ERROR:
            event.kind = PlaybackPipeline::EventKind::Error;
            event.error = errorFromMessage(message, context->uri);
            break;
        case GST_MESSAGE_EOS:
            event.kind = PlaybackPipeline::EventKind::EndOfStream;
            break;
        case GST_MESSAGE_DURATION_CHANGED:
            event.kind = PlaybackPipeline::EventKind::DurationChanged;
            break;
        case GST_MESSAGE_BUFFERING:
            event.kind = PlaybackPipeline::EventKind::Buffering;
            // The percent of buffering reported by the message, stored in the event for the
            // listener.
            gst_message_parse_buffering(message, &event.percent);
            break;
        case GST_MESSAGE_TAG: {
            // The bit rate lets the length of a stream without a frame count
            // be estimated from its size.
            GstTagList* tags = nullptr;
            gst_message_parse_tag(message, &tags);
            guint rate = 0;
            if (gst_tag_list_get_uint(tags, GST_TAG_BITRATE, &rate) ||
                gst_tag_list_get_uint(tags, GST_TAG_NOMINAL_BITRATE, &rate)) {
                // A rate of 0 is ignored, so a later tag list without a rate never erases one
                // already known.
                if (rate > 0) context->bitrate->store(rate);
            }
            // parse_tag gives this code its own reference to the list, released here.
            gst_tag_list_unref(tags);
            // Tags and warnings return early: they update shared state or the log, and post no
            // event.
            return;
        }
        case GST_MESSAGE_WARNING: {
            GError* error = nullptr;
            gst_message_parse_warning(message, &error, nullptr);
            const char* element = GST_MESSAGE_SRC_NAME(message);
            log::warning(std::string("Audio: ") + (element ? element : "GStreamer") + ": " +
                         (error ? error->message : "warning") + " (while playing " + context->uri +
                         ")");
            if (error) g_error_free(error);
            return;
        }
        default:
            return;
    }
    // Only hand the message over: a pipeline must never be changed or
    // released from one of its own streaming threads.
    context->core->thread.post([weak = context->pipeline, event] {
        // If the pipeline is gone by the time the engine thread runs this, the event is simply
        // dropped.
        if (auto pipeline = weak.lock()) pipeline->deliver(event);
    });
}

// Runs when playbin creates its source element, whose type depends on the scheme (file or HTTP).
// Each property is looked up before it is set, as only some sources have it.
void onSourceSetup(GstElement*, GstElement* source, gpointer data) {
    auto* core = static_cast<EngineCore*>(data);
    GObjectClass* klass = G_OBJECT_GET_CLASS(source);
    if (!core->caBundle.empty() && g_object_class_find_property(klass, "ssl-ca-file")) {
        g_object_set(source, "ssl-ca-file", core->caBundle.c_str(), nullptr);
    }
    if (g_object_class_find_property(klass, "ssl-strict")) {
        g_object_set(source, "ssl-strict", TRUE, nullptr);
    }
    if (g_object_class_find_property(klass, "timeout")) {
        // The setting is clamped to 1..3600 and truncated: 0.5 becomes 1 second, 2.7 becomes 2,
        // 7200 becomes 3600.
        auto seconds =
            static_cast<guint>(std::clamp(core->settings.networkTimeoutSeconds, 1.0, 3600.0));
        g_object_set(source, "timeout", seconds, nullptr);
    }
    if (g_object_class_find_property(klass, "retries")) {
        g_object_set(source, "retries", 2, nullptr);
    }
}

// Called on the streaming thread for each decoded buffer; the raw S16LE bytes are appended as they
// come. Returning EOS when no sample can be pulled ends the flow.
GstFlowReturn onCaptureSample(GstAppSink* sink, gpointer data) {
    auto* recorder = static_cast<WavRecorder*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_EOS;
    if (GstBuffer* buffer = gst_sample_get_buffer(sample)) {
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            recorder->append(map.data, map.size);
            gst_buffer_unmap(buffer, &map);
        }
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

GstPadProbeReturn onFirstBuffer(GstPad*, GstPadProbeInfo*, gpointer data) {
    static_cast<PlaybackPipeline*>(data)->markFirstBuffer();
    // Removing the probe after its first call means only the first buffer is timed;
    // markFirstBuffer also keeps only the first time.
    return GST_PAD_PROBE_REMOVE;
}

// Each call that fails overwrites *error, so when several elements are missing the last one tried
// is named.
GstElement* makeElement(const char* factory, ErrorRecord* error) {
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element && error) {
        error->domain = kErrorDomain;
        error->code = 1;
        error->description = std::string("GStreamer element \"") + factory +
                             "\" is missing (is gstreamer1.0-plugins-base/good installed?)";
    }
    return element;
}

GstElement* makeCaptureSink(WavRecorder* recorder, ErrorRecord* error) {
    GstElement* convert = makeElement("audioconvert", error);
    GstElement* resample = makeElement("audioresample", error);
    GstElement* filter = makeElement("capsfilter", error);
    GstElement* appsink = makeElement("appsink", error);
    if (!convert || !resample || !filter || !appsink) {
        for (GstElement* e : {convert, resample, filter, appsink}) {
            // New elements carry a floating reference; sinking it first makes the unref actually
            // free them.
            if (e) gst_object_unref(gst_object_ref_sink(e));
        }
        return nullptr;
    }
    GstCaps* caps = gst_caps_from_string(kCaptureCaps);
    g_object_set(filter, "caps", caps, nullptr);
    // The capsfilter holds its own reference to the caps, so the local one is released.
    gst_caps_unref(caps);
    // Synchronised to the clock, so the capture is written at the pace of a
    // real sound card and pause, position and seeking behave as they would.
    g_object_set(appsink, "sync", TRUE, "emit-signals", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onCaptureSample;
    // The recorder is passed as a raw pointer with no destroy notify, so it must outlive this
    // sink.
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, recorder, nullptr);

    // Wrapped in a bin with a ghost "sink" pad, so playbin sees one audio sink element.
    GstElement* bin = gst_bin_new(nullptr);
    gst_bin_add_many(GST_BIN(bin), convert, resample, filter, appsink, nullptr);
    gst_element_link_many(convert, resample, filter, appsink, nullptr);
    GstPad* target = gst_element_get_static_pad(convert, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", target));
    // The ghost pad keeps its own reference to the target, so this one is released.
    gst_object_unref(target);
    return bin;
}

GstElement* makeSink(EngineCore& core, ErrorRecord* error) {
    switch (core.settings.sink.kind) {
        case AudioSink::Kind::Automatic:
            return makeElement("autoaudiosink", error);
        case AudioSink::Kind::WavFile:
            if (core.recorder && core.recorder->isOpen()) {
                return makeCaptureSink(core.recorder.get(), error);
            }
            [[fallthrough]];  // no capture file: silent output, already logged
        case AudioSink::Kind::Fake: {
            GstElement* sink = makeElement("fakesink", error);
            // Synchronised so silent playback still runs in real time instead of as fast as it can
            // decode.
            if (sink) g_object_set(sink, "sync", TRUE, nullptr);
            return sink;
        }
    }
    // Reached only for a kind value outside the listed cases; the caller treats null as a failure.
    return nullptr;
}

}  // namespace

// Monotonic seconds, only meaningful as differences such as createdAt_ against firstBufferAt_.
double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::optional<std::string> playableUri(const std::string& address, std::string* why) {
    if (address.empty()) {
        if (why) *why = "empty address";
        return std::nullopt;
    }
    auto schemeEnd = address.find("://");
    if (schemeEnd != std::string::npos) {
        std::string scheme = address.substr(0, schemeEnd);
        std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (scheme != "file" && scheme != "http" && scheme != "https") {
            if (why) *why = "unsupported address scheme \"" + scheme + "\"";
            return std::nullopt;
        }
        if (!gst_uri_is_valid(address.c_str())) {
            if (why) *why = "malformed address";
            return std::nullopt;
        }
        return address;
    }
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(address.c_str(), &error);
    if (!uri) {
        if (why) *why = error ? error->message : "not a file name";
        if (error) g_error_free(error);
        return std::nullopt;
    }
    std::string result(uri);
    g_free(uri);
    return result;
}

PlaybackPipeline::PlaybackPipeline(std::shared_ptr<EngineCore> core, std::string uri)
    : core_(std::move(core)), uri_(std::move(uri)), createdAt_(steadySeconds()) {}

// The pipeline must be owned by a shared_ptr before build() runs, since build() calls
// weak_from_this() for the bus context. A build failure is described by makeElement, without the
// address in userInfo.
std::shared_ptr<PlaybackPipeline> PlaybackPipeline::create(std::shared_ptr<EngineCore> core,
                                                           const std::string& address,
                                                           ErrorRecord* error) {
    auto fail = [&](const std::string& description) -> std::shared_ptr<PlaybackPipeline> {
        if (error) {
            error->domain = kErrorDomain;
            error->code = 1;
            error->description = description;
            error->userInfo["address"] = address;
        }
        return nullptr;
    };
    if (!core->ready()) return fail("GStreamer cannot start: " + core->initError);
    std::string why;
    auto uri = playableUri(address, &why);
    if (!uri) return fail("cannot play \"" + address + "\": " + why);
    auto pipeline = std::make_shared<PlaybackPipeline>(core, *uri);
    if (!pipeline->build(error)) return nullptr;
    return pipeline;
}

bool PlaybackPipeline::build(ErrorRecord* error) {
    playbin_ = makeElement("playbin", error);
    if (!playbin_) return false;
    // Sinking gives the pipeline a real reference, released in the destructor; sink_ is sunk too
    // so it survives playbin also taking it.
    gst_object_ref_sink(playbin_);
    sink_ = makeSink(*core_, error);
    if (!sink_) return false;
    gst_object_ref_sink(sink_);
    // The volume is set before the first buffer is decoded: one set later
    // would let the prerolled start through at the old level.
    g_object_set(playbin_, "uri", uri_.c_str(), "flags", kPlayFlagAudio | kPlayFlagSoftVolume,
                 "audio-sink", sink_, "volume", core_->volume.load(), nullptr);
    // A raw pointer to the core: this pipeline holds core_ and releases playbin in its destructor
    // body before core_ itself goes.
    g_signal_connect(playbin_, "source-setup", G_CALLBACK(onSourceSetup), core_.get());

    if (GstPad* pad = gst_element_get_static_pad(sink_, "sink")) {
        // The probe gets `this` with no destroy notify; it removes itself after the first buffer.
        gst_pad_add_probe(pad,
                          static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                       GST_PAD_PROBE_TYPE_BUFFER_LIST),
                          onFirstBuffer, this, nullptr);
        gst_object_unref(pad);
    }

    GstBus* bus = gst_element_get_bus(playbin_);
    auto* context = new BusContext{weak_from_this(), core_, uri_, bitrate_};
    // The context is deleted by the destroy notify when the handler is replaced or the bus goes
    // away.
    gst_bus_set_sync_handler(bus, onBusMessage, context,
                             [](gpointer data) { delete static_cast<BusContext*>(data); });
    gst_object_unref(bus);
    return true;
}

PlaybackPipeline::~PlaybackPipeline() {
    // Stopping first sets the state to NULL, which ends the streaming threads before the bus
    // handler and its context are taken away.
    stop();
    if (playbin_) {
        GstBus* bus = gst_element_get_bus(playbin_);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(playbin_);
    }
    if (sink_) gst_object_unref(sink_);
}

void PlaybackPipeline::setListener(Listener listener) {
    std::lock_guard lock(listenerMutex_);
    listener_ = std::move(listener);
}

// Events posted before stop() but run after it are dropped here.
void PlaybackPipeline::deliver(const Event& event) {
    if (stopped_.load()) return;
    Listener listener;
    {
        std::lock_guard lock(listenerMutex_);
        // Copied under the lock and called outside it, so a listener may call setListener or stop
        // without deadlocking.
        listener = listener_;
    }
    if (listener) listener(event);
}

void PlaybackPipeline::markFirstBuffer() {
    double expected = -1.0;
    // Stores only when the value is still -1, so the first buffer's time wins and later calls
    // change nothing.
    firstBufferAt_.compare_exchange_strong(expected, steadySeconds());
}

std::optional<double> PlaybackPipeline::firstBufferAt() const {
    double at = firstBufferAt_.load();
    if (at < 0) return std::nullopt;
    return at;
}

PlaybackPipeline::Change PlaybackPipeline::setState(int state) {
    if (!playbin_ || stopped_.load()) return Change::Failure;
    switch (gst_element_set_state(playbin_, static_cast<GstState>(state))) {
        case GST_STATE_CHANGE_FAILURE:
            return Change::Failure;
        case GST_STATE_CHANGE_SUCCESS:
            return Change::Done;
        case GST_STATE_CHANGE_ASYNC:
            return Change::Async;
        case GST_STATE_CHANGE_NO_PREROLL:
            // Live sources such as some streams cannot preroll in PAUSED, and the caller is told
            // so apart from an asynchronous change.
            return Change::Live;
    }
    // Any other result from GStreamer is treated as a failure.
    return Change::Failure;
}

PlaybackPipeline::Change PlaybackPipeline::pause() { return setState(GST_STATE_PAUSED); }
PlaybackPipeline::Change PlaybackPipeline::play() { return setState(GST_STATE_PLAYING); }

void PlaybackPipeline::stop() {
    // The exchange makes stop idempotent: only the first call changes the state and clears the
    // listener.
    if (stopped_.exchange(true)) return;
    if (playbin_) gst_element_set_state(playbin_, GST_STATE_NULL);
    std::lock_guard lock(listenerMutex_);
    listener_ = nullptr;
}

bool PlaybackPipeline::seek(double seconds) {
    if (!playbin_ || stopped_.load()) return false;
    // Negative seconds become 0; 1.5 s becomes 1,500,000,000 nanoseconds. FLUSH drops queued data
    // and ACCURATE lands on the exact time, not a keyframe.
    auto position = static_cast<gint64>(std::max(0.0, seconds) * GST_SECOND);
    return gst_element_seek_simple(
        playbin_, GST_FORMAT_TIME,
        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), position);
}

void PlaybackPipeline::setVolume(double volume) {
    // Unlike pause, play and seek, the volume can still be set after stop while playbin exists.
    if (playbin_) g_object_set(playbin_, "volume", std::clamp(volume, 0.0, 1.0), nullptr);
}

double PlaybackPipeline::volume() const {
    gdouble volume = 0.0;
    if (playbin_) g_object_get(playbin_, "volume", &volume, nullptr);
    return volume;
}

std::optional<double> PlaybackPipeline::position() const {
    gint64 value = 0;
    if (!playbin_ || stopped_.load() ||
        !gst_element_query_position(playbin_, GST_FORMAT_TIME, &value) || value < 0) {
        return std::nullopt;
    }
    // Nanoseconds to seconds; an unknown or negative position is reported as nothing.
    return static_cast<double>(value) / GST_SECOND;
}

std::optional<double> PlaybackPipeline::duration() const {
    gint64 value = 0;
    if (!playbin_ || stopped_.load()) return std::nullopt;
    if (gst_element_query_duration(playbin_, GST_FORMAT_TIME, &value) && value > 0) {
        return static_cast<double>(value) / GST_SECOND;
    }
    // Without a frame count the parser knows the length only after playing
    // a while; until then estimate it from the size and the bit rate.
    unsigned bitrate = bitrate_->load();
    gint64 bytes = 0;
    if (bitrate > 0 && gst_element_query_duration(playbin_, GST_FORMAT_BYTES, &bytes) &&
        bytes > 0) {
        // For example 4,000,000 bytes at 128,000 bit/s gives 32,000,000 / 128,000 = 250 seconds.
        return static_cast<double>(bytes) * 8.0 / bitrate;
    }
    return std::nullopt;
}

int PlaybackPipeline::audioStreamCount() const {
    gint count = 0;
    // The number of audio streams playbin found, 0 without playbin.
    if (playbin_) g_object_get(playbin_, "n-audio", &count, nullptr);
    return count;
}

// Only autoaudiosink is a bin whose child is the device it picked; other sinks return at once.
void PlaybackPipeline::reportOutput() {
    if (core_->settings.sink.kind != AudioSink::Kind::Automatic || !sink_ || !GST_IS_BIN(sink_)) {
        return;
    }
    // The flag lives on the shared core, so the output is reported once for all pipelines that
    // share it.
    if (core_->outputReported.exchange(true)) return;
    std::string chosen;
    GstIterator* it = gst_bin_iterate_elements(GST_BIN(sink_));
    GValue item = G_VALUE_INIT;
    // Only the first child of the bin is looked at as the chosen output.
    if (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        if (GstElementFactory* factory = gst_element_get_factory(element)) {
            chosen = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
        }
        // The iterator's value holds a reference to the element, released before the iterator is
        // freed.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    if (chosen.empty() || chosen == "fakesink") {
        log::warning(
            "Audio output: no sound device answered, so nothing will be heard "
            "(autoaudiosink fell back to a silent sink). Install gstreamer1.0-pulseaudio or "
            "gstreamer1.0-alsa and check that the sound server runs.");
    } else {
        log::info("Audio output: " + chosen);
    }
}

}  // namespace plastinka::platform::media
