#pragma once

#include <QImage>
#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace plastinka::inline net {

// Decoded images by the absolute address they came from. Bounded by the
// number of images and by their total size in bytes; when either bound is
// passed, the least recently used images go first.
class ImageCache {
  public:
    explicit ImageCache(std::size_t maximumCount = 200, std::size_t maximumBytes = 32u << 20);

    std::optional<QImage> cachedImageForURL(const std::string& url);
    // A null image is not stored.
    void cacheImage(const QImage& image, const std::string& url);
    void removeAll();

    std::size_t count() const;
    std::size_t totalBytes() const;

  private:
    struct Entry {
        std::string url;
        QImage image;
        std::size_t bytes;
    };
    void evict();

    const std::size_t maximumCount_;
    const std::size_t maximumBytes_;
    mutable std::mutex mutex_;
    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
    std::size_t totalBytes_ = 0;
};

}  // namespace plastinka::net
