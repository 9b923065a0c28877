/*
 * Keeps images in a recency list with a hash of iterators into it; splicing moves an entry to the
 * front without invalidating its iterator.
 */
#include "TolvaCore/Chat/ChatImageCache.h"

std::optional<QByteArray> ChatImageCache::find(const QString& key) {
    const auto found = index_.constFind(key);
    if (found == index_.cend()) return std::nullopt;
    entries_.splice(entries_.begin(), entries_, *found);
    return entries_.front().second;
}

void ChatImageCache::insert(const QString& key, QByteArray data) {
    if (const auto found = index_.constFind(key); found != index_.cend()) {
        bytes_ -= (*found)->second.size();
        entries_.erase(*found);
        index_.erase(found);
    }
    if (data.size() > limit_) return;
    bytes_ += data.size();
    entries_.emplace_front(key, std::move(data));
    index_.insert(key, entries_.begin());
    // Ends before reaching the new front entry, which fits the limit by itself.
    while (bytes_ > limit_) {
        bytes_ -= entries_.back().second.size();
        index_.remove(entries_.back().first);
        entries_.pop_back();
    }
}
