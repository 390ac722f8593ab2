#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/ErrorRecord.h"

namespace plastinka::inline net {

inline constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";

// Where the body of a response goes while it loads. An operation writes to
// its stream on the network thread only.
class OutputStream {
  public:
    virtual ~OutputStream() = default;

    // A response begins; about `expectedLength` bytes follow (-1: unknown).
    virtual bool open(std::int64_t expectedLength) = 0;
    // Drops what was written so far (the bytes of an earlier response).
    virtual bool restart() = 0;
    virtual bool write(const char* data, std::size_t length) = 0;
    // No more bytes come; false when what was written could not be kept.
    virtual bool close() = 0;

    virtual std::size_t bytesWritten() const = 0;
    // Why open, restart, write or close answered false; once it is set,
    // every later write answers false.
    virtual std::optional<ErrorRecord> streamError() const = 0;
    // The bytes a memory stream holds, moved out of it; nothing for others.
    virtual std::string takeData() { return {}; }
};

// Keeps the body in memory, reserved from the announced length.
class MemoryOutputStream final : public OutputStream {
  public:
    bool open(std::int64_t expectedLength) override;
    bool restart() override;
    bool write(const char* data, std::size_t length) override;
    bool close() override { return true; }
    std::size_t bytesWritten() const override { return data_.size(); }
    std::optional<ErrorRecord> streamError() const override { return std::nullopt; }
    std::string takeData() override;

  private:
    std::string data_;
};

// Writes the body to a file, created (or emptied) when the first response
// begins. A failed write ends the exchange with the file's error.
class FileOutputStream final : public OutputStream {
  public:
    explicit FileOutputStream(std::string path);
    ~FileOutputStream() override;

    bool open(std::int64_t expectedLength) override;
    bool restart() override;
    bool write(const char* data, std::size_t length) override;
    bool close() override;
    std::size_t bytesWritten() const override { return written_; }
    std::optional<ErrorRecord> streamError() const override { return error_; }

    const std::string& path() const { return path_; }

    FileOutputStream(const FileOutputStream&) = delete;
    FileOutputStream& operator=(const FileOutputStream&) = delete;

  private:
    bool failWithErrno(const char* what);

    std::string path_;
    int fd_ = -1;
    bool closed_ = false;
    std::size_t written_ = 0;
    std::optional<ErrorRecord> error_;
};

}  // namespace plastinka::net
