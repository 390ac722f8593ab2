#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/CurrentList.h"
#include "core/Shared.h"
#include "json/Value.h"
#include "platform/MainQueue.h"
#include "platform/RandomSource.h"
#include "platform/media/MediaEngine.h"
#include "platform/ui/NetworkActivityIndicator.h"
#include "player/Playback.h"

namespace plastinka::testing {

// The list on screen, as far as the panel sees it: its current row.
class RowOnly : public CurrentList {
  public:
    std::optional<int> selectedRow() const override { return row; }
    void setSelectedRow(std::optional<int> r) override { row = r; }
    void showCurrentRow(int r, bool) override { row = r; }
    void reloadData() override {}
    ui::TableView* tableView() const override { return nullptr; }

    std::optional<int> row;
};

// The list and panel around the playback logic, as plain state: the row a
// list holds as current and what the panel was told to show.
struct RecordingHost : PlaybackHost {
    std::optional<int> row;
    std::vector<std::pair<int, bool>> selections;  // (row, scrolled)
    int reloads = 0;
    std::optional<bool> downloadEnabled;
    bool playImage = true;
    std::optional<bool> shuffle;
    double duration = 0, elapsed = 0;
    int positions = 0;
    std::optional<bool> sliderEnabled;

    std::optional<int> selectedRow() const override { return row; }
    void selectRow(int r, bool scroll) override {
        row = r;
        selections.emplace_back(r, scroll);
    }
    void reloadCurrentList() override { ++reloads; }
    void setDownloadEnabled(bool enabled) override { downloadEnabled = enabled; }
    void showPlayImage(bool play) override { playImage = play; }
    void showShuffle(bool on) override { shuffle = on; }
    void showPosition(double d, double e) override {
        duration = d;
        elapsed = e;
        ++positions;
    }
    void setSliderEnabled(bool enabled) override { sliderEnabled = enabled; }
};

// Collects the log's lines for a test.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    bool contains(const std::string& text) const;
    std::vector<std::string> lines() const;

  private:
    struct Lines {
        std::mutex mutex;
        std::vector<std::string> lines;
    };
    std::shared_ptr<Lines> lines_ = std::make_shared<Lines>();
};

// A documents folder with tones as downloaded files, and track records.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// A track record as the service sends one.
json::Value track(std::int64_t aid, const std::string& url,
                  const std::string& title = "Artist - Song", std::int64_t owner = 1);
json::Value trackList(std::vector<json::Value> records);

// An MP3 tone of `seconds` at `frequency`, cached per process.
const std::string& toneMp3(double frequency, double seconds);

}  // namespace plastinka::testing
