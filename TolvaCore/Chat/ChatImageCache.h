#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <list>
#include <optional>
#include <utility>

// The transcript images a chat has fetched, bounded in bytes: the least recently used go
// first (and are fetched again when shown).
class ChatImageCache {
public:
    static constexpr qsizetype defaultLimit = qsizetype(64) * 1024 * 1024;

    explicit ChatImageCache(qsizetype limit = defaultLimit) : limit_(limit) {}

    // Counts as a use.
    std::optional<QByteArray> find(const QString& key);
    // An image larger than the whole limit is not kept.
    void insert(const QString& key, QByteArray data);
    qsizetype bytes() const { return bytes_; }

private:
    using Entries = std::list<std::pair<QString, QByteArray>>;  // most recently used first
    qsizetype limit_;
    qsizetype bytes_ = 0;
    Entries entries_;
    QHash<QString, Entries::iterator> index_;
};
