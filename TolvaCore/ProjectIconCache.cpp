/*
 * Looks for an icon in memory, then on disk, then through the caller's fetch, and announces it
 * with imageAdded once it is in memory. Disk work runs on files_, and its results come back
 * through whenFinished, where the members are changed. pending_ holds a digest from the accepted
 * load until its last step, so each way out has to remove it, or the digest could not be asked for
 * again after a failure.
 */
#include "TolvaCore/ProjectIconCache.h"

#include "Platform/Files/AtomicFile.h"
#include "Platform/Async/FutureWatch.h"
#include "Platform/Files/RegularFile.h"
#include "TolvaCore/Project.h"

#include <QDir>

#include <algorithm>

namespace {

// The largest icon a daemon keeps; a longer file, or one that is no regular file, is not ours.
constexpr std::size_t largestIcon = 512 << 10;

}  // namespace

ProjectIconCache::ProjectIconCache(std::optional<QString> directory, QObject* parent)
    : QObject(parent), directory_(std::move(directory)) {}

bool ProjectIconCache::isValidDigest(const QString& hash) {
    // The digest becomes a file name in fileFor, so a "/" or "." must not get through.
    return hash.size() == 64 && std::all_of(hash.begin(), hash.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

std::optional<QString> ProjectIconCache::fileFor(const QString& hash) const {
    if (!directory_) return std::nullopt;
    return QDir(*directory_).filePath(hash + QStringLiteral(".png"));
}

void ProjectIconCache::add(const QString& hash, const QByteArray& png) {
    // Stored before the signal, so a slot finds the icon in images().
    images_.insert(hash, png);
    emit imageAdded(hash);
}

void ProjectIconCache::load(const QString& hash, Fetch fetch) {
    if (!isValidDigest(hash) || images_.contains(hash) || pending_.contains(hash)) return;
    pending_.insert(hash);
    const auto file = fileFor(hash);
    if (!file) {
        fetchIcon(hash, fetch);
        return;
    }
    // The path is copied in because this runs away from the main thread. The size limit of 512 <<
    // 10 is 524288 bytes.
    const auto read = files_.run([path = *file]() -> std::optional<QByteArray> {
        auto bytes = Platform::readRegularFile(path, {largestIcon});
        if (!bytes) return std::nullopt;
        return std::move(*bytes);
    });
    // fetch is captured by value: load has returned by the time the read ends.
    Platform::whenFinished(read, this, [this, hash, fetch](std::optional<QByteArray> stored) {
        // A file is taken as it is: only fetched bytes are checked against the digest.
        if (!stored) return fetchIcon(hash, fetch);
        add(hash, *stored);
        pending_.remove(hash);
    });
}

void ProjectIconCache::fetchIcon(const QString& hash, const Fetch& fetch) {
    Platform::whenFinished(fetch(), this, [this, hash](std::optional<QByteArray> fetched) {
        // Nothing is remembered about a failed or mismatched fetch, so a later load tries again.
        if (!fetched || ProjectIconImage::digest(*fetched) != hash) {
            pending_.remove(hash);
            return;
        }
        add(hash, *fetched);
        const auto file = fileFor(hash);
        if (!file) {
            pending_.remove(hash);
            return;
        }
        // A failed write leaves the icon in memory only.
        const auto written = files_.run([folder = *directory_, path = *file, png = *fetched] {
            // The folder may not exist before the first icon is written; mkpath also makes its
            // parents.
            if (QDir().mkpath(folder)) (void)Platform::AtomicFile::write(path, png);
        });
        Platform::whenFinished(written, this, [this, hash] { pending_.remove(hash); });
    });
}
