#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/ErrorRecord.h"

typedef struct _GstElement GstElement;

namespace plastinka::inline platform::inline media {

struct EngineCore;

// One GStreamer playbin for one address, with the engine's sound output.
// Messages from GStreamer's threads are handed to the listener on the media
// thread; the listener is never called after stop() returns.
class PlaybackPipeline : public std::enable_shared_from_this<PlaybackPipeline> {
  public:
    enum class EventKind { Prerolled, Error, EndOfStream, DurationChanged, Buffering };
    struct Event {
        EventKind kind;
        ErrorRecord error;  // EventKind::Error
        int percent = 0;    // EventKind::Buffering
    };
    using Listener = std::function<void(const Event&)>;

    enum class Change { Failure, Done, Async, Live };

    // Nothing, with `error` set, when the address is not a file or an
    // http/https address or the pipeline cannot be built.
    static std::shared_ptr<PlaybackPipeline> create(std::shared_ptr<EngineCore> core,
                                                    const std::string& address, ErrorRecord* error);
    ~PlaybackPipeline();

    void setListener(Listener listener);

    Change pause();
    Change play();
    // Stops the sound at once and frees the output; idempotent.
    void stop();
    bool isStopped() const { return stopped_.load(); }

    bool seek(double seconds);
    // The playbin's own volume, linear from 0 (silent) to 1 (as recorded).
    void setVolume(double volume);
    double volume() const;
    std::optional<double> position() const;
    std::optional<double> duration() const;
    int audioStreamCount() const;

    // Steady-clock seconds of this pipeline's creation and of the first
    // buffer that reached the sound output.
    double createdAt() const { return createdAt_; }
    std::optional<double> firstBufferAt() const;

    const std::string& uri() const { return uri_; }
    const std::shared_ptr<EngineCore>& core() const { return core_; }

    // Logs, once per engine, which output autoaudiosink picked.
    void reportOutput();

    PlaybackPipeline(const PlaybackPipeline&) = delete;
    PlaybackPipeline& operator=(const PlaybackPipeline&) = delete;

    // Called on the media thread with a translated bus message.
    void deliver(const Event& event);
    void markFirstBuffer();

    PlaybackPipeline(std::shared_ptr<EngineCore> core, std::string uri);

  private:
    bool build(ErrorRecord* error);
    Change setState(int state);

    std::shared_ptr<EngineCore> core_;
    std::string uri_;
    GstElement* playbin_ = nullptr;
    GstElement* sink_ = nullptr;
    double createdAt_;
    std::atomic<double> firstBufferAt_{-1.0};
    std::atomic<bool> stopped_{false};
    std::shared_ptr<std::atomic<unsigned>> bitrate_ = std::make_shared<std::atomic<unsigned>>(0);
    std::mutex listenerMutex_;
    Listener listener_;
};

// Steady-clock seconds, the same clock as QtMainQueue::now().
double steadySeconds();

// The address as a URI GStreamer accepts: file paths become file:// URIs;
// only file, http and https are allowed.
std::optional<std::string> playableUri(const std::string& address, std::string* why);

}  // namespace plastinka::platform::media
