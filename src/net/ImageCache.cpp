/*
 * Keeps decoded images in a least-recently-used list keyed by address. entries_ holds them most
 * recently used first. index_ maps each address to its list node, so a lookup or a move to the
 * front takes constant time. Every public method takes mutex_; evict runs only from cacheImage,
 * which already holds the lock.
 */
#include "net/ImageCache.h"

namespace plastinka::inline net {

ImageCache::ImageCache(std::size_t maximumCount, std::size_t maximumBytes)
    : maximumCount_(maximumCount), maximumBytes_(maximumBytes) {}

std::optional<QImage> ImageCache::cachedImageForURL(const std::string& url) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(url);
    if (it == index_.end()) return std::nullopt;
    // splice moves the hit to the front without invalidating the iterator stored in index_, so the
    // map stays valid.
    entries_.splice(entries_.begin(), entries_, it->second);
    return it->second->image;
}

void ImageCache::cacheImage(const QImage& image, const std::string& url) {
    if (image.isNull()) return;
    std::lock_guard lock(mutex_);
    auto bytes = static_cast<std::size_t>(image.sizeInBytes());
    // A repeated address replaces the old entry, so its bytes leave the total before the new ones
    // are added.
    if (auto it = index_.find(url); it != index_.end()) {
        totalBytes_ -= it->second->bytes;
        entries_.erase(it->second);
        index_.erase(it);
    }
    entries_.push_front(Entry{url, image, bytes});
    index_[url] = entries_.begin();
    totalBytes_ += bytes;
    evict();
}

void ImageCache::evict() {
    // The newest image stays even when it alone passes the byte bound.
    while (entries_.size() > 1 &&
           (entries_.size() > maximumCount_ || totalBytes_ > maximumBytes_)) {
        // The back of the list is the least recently used entry. With a count bound of 2 and three
        // images cached, the back one goes.
        auto& oldest = entries_.back();
        totalBytes_ -= oldest.bytes;
        index_.erase(oldest.url);
        entries_.pop_back();
    }
}

void ImageCache::removeAll() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    index_.clear();
    totalBytes_ = 0;
}

std::size_t ImageCache::count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::size_t ImageCache::totalBytes() const {
    std::lock_guard lock(mutex_);
    return totalBytes_;
}

}  // namespace plastinka::net
