#pragma once

#include "Platform/Async/SerialQueue.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// Project icons named by the SHA-256 digest of their PNG bytes, served from memory,
// then from a folder of "<digest>.png" files, and only then fetched. Lives on the
// main thread; files are read and written away from it.
class ProjectIconCache : public QObject {
    Q_OBJECT

public:
    // Fetches an icon's PNG bytes, or gives none.
    using Fetch = std::function<QFuture<std::optional<QByteArray>>()>;

    // Without a folder, icons are kept in memory only.
    explicit ProjectIconCache(std::optional<QString> directory, QObject* parent = nullptr);

    // Icons known in memory, by digest; entries are only ever added.
    const QHash<QString, QByteArray>& images() const { return images_; }
    const std::optional<QString>& directory() const { return directory_; }

    // Asks for the icon with this digest; returns at once. Ignored for a digest that
    // is not 64 characters of 0-9 and a-f, that is known already or loading now.
    // `fetch` is called at most once per accepted request, and only when the folder
    // has no file for it; fetched bytes of another digest are dropped.
    void load(const QString& hash, Fetch fetch);

    static bool isValidDigest(const QString& hash);

signals:
    void imageAdded(const QString& hash);

private:
    void fetchIcon(const QString& hash, const Fetch& fetch);
    void add(const QString& hash, const QByteArray& png);
    std::optional<QString> fileFor(const QString& hash) const;

    std::optional<QString> directory_;
    QHash<QString, QByteArray> images_;
    QSet<QString> pending_;
    Platform::SerialQueue files_;
};
