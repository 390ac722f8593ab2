#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "library/OfflineStoreMp3Check.h"
#include "net/OutputStream.h"
#include "platform/Files.h"

namespace plastinka::inline library {

// Where a download's body goes while it arrives: a hidden temporary file
// beside its final name (".<aid>.mp3.part-XXXXXX" in the same folder, so the
// final rename is atomic). The body is checked as it passes (Mp3Check) and
// the file is synced when it is closed, both on the network thread; the
// main thread then only renames it (commit) or removes it (discard).
//
// Nothing ever carries the final name until commit(), so an interrupted or
// failed download leaves no MP3 file; a temporary file left by a killed
// process is removed by removeStaleTemporaries() at the next start.
class DownloadTempFile final : public OutputStream {
  public:
    DownloadTempFile(files::Path folder, std::string aid);
    ~DownloadTempFile() override;

    bool open(std::int64_t expectedLength) override;
    bool restart() override;
    bool write(const char* data, std::size_t length) override;
    bool close() override;
    std::size_t bytesWritten() const override { return written_.load(); }
    std::optional<ErrorRecord> streamError() const override;

    // Why the body is visibly incomplete, or none (after close()).
    std::optional<std::string> incompleteBody() const;

    // Renames the finished file to `target`, so the whole file appears in
    // one step (its data was synced when the stream closed). On failure nothing carries the target
    // name and `error` names the path and the reason.
    bool commit(const files::Path& target, std::string* error);
    // Removes the temporary file, if any.
    void discard();

    const files::Path& temporaryPath() const { return path_; }

    // Removes the temporary files of downloads that never finished.
    static void removeStaleTemporaries(const files::Path& folder);
    static bool isTemporaryName(const std::string& name);

  private:
    bool fail(int code, const std::string& what);

    const files::Path folder_;
    const std::string aid_;
    files::Path path_;  // empty until opened
    int fd_ = -1;
    std::atomic<std::size_t> written_{0};
    mutable std::mutex lock_;  // guards error_ and check_ across threads
    std::optional<ErrorRecord> error_;
    Mp3Check check_;
};

}  // namespace plastinka::library
