/*
 * Finds, lists, saves and deletes theme files, where the file name is the theme name. theme() and
 * themes() read through one shared FileThemes, which keeps results by absolute path and parses
 * again when the file's stamp differs. Folders are tried in the given order, so the first one with
 * a usable file of a name wins. save() and deleteTheme() do not touch the kept results; the next
 * read looks at the file again.
 */
#include "TolvaCore/Theme/TerminalThemeCatalog.h"

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/RegularFile.h"
#include "TolvaCore/TolvaLog.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QStringDecoder>

#include <algorithm>

#include <sys/stat.h>

namespace TerminalThemeCatalog {
namespace {

// The theme of a readable file of valid UTF-8 within the size bound; kept while the file keeps
// its size and time, so listing the folders again reads only files that changed.
class FileThemes {
public:
    std::optional<TerminalTheme> read(const QString& name, const QFileInfo& info) {
        const QString path = info.absoluteFilePath();
        struct stat status{};
        // stat follows symbolic links, so a link to a regular file passes this test, while a
        // folder or FIFO gives none.
        if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
        // A save writes a new file in place of the old, so the inode tells a rewrite within one tick.
        const Stamp stamp{qint64(status.st_size), qint64(status.st_mtim.tv_sec), qint64(status.st_mtim.tv_nsec),
                          quint64(status.st_ino), quint64(status.st_dev)};
        {
            const QMutexLocker lock(&mutex_);
            const auto kept = kept_.constFind(path);
            // A kept failure is returned as well, so an unusable file is not read again until its
            // stamp changes.
            if (kept != kept_.cend() && kept->stamp == stamp) return kept->theme;
        }
        // Parsing runs without the lock, so a slow file does not hold up other threads. Two
        // threads may parse the same file at once; the later insert stays. The stamp was taken
        // before reading, so a file replaced in between fails the next comparison and is read
        // again.
        std::optional<TerminalTheme> theme = parse(name, path, stamp.size);
        const QMutexLocker lock(&mutex_);
        kept_.insert(path, {stamp, theme});
        // Counts parse attempts, including files refused for size or encoding, but not answers
        // from kept results.
        ++reads_;
        return theme;
    }
    qint64 reads() const {
        const QMutexLocker lock(&mutex_);
        return reads_;
    }
    static FileThemes& shared() {
        static FileThemes themes;
        return themes;
    }

private:
    struct Stamp {
        qint64 size = 0;
        qint64 seconds = 0;
        qint64 nanoseconds = 0;
        quint64 inode = 0;
        quint64 device = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Kept {
        Stamp stamp;
        std::optional<TerminalTheme> theme;
    };

    // A file of exactly maximumFileSize bytes is still read. The bound is passed to the read as
    // well, because the file may have grown since its stamp was taken.
    static std::optional<TerminalTheme> parse(const QString& name, const QString& path, qint64 size) {
        if (size > maximumFileSize) {
            qCWarning(TolvaLog::app()).noquote()
                << "Skipped the theme file" << path << "of" << size << "bytes: theme files over 1 MiB are not read.";
            return std::nullopt;
        }
        // Opened as a regular file again: what the look saw may have been swapped for a FIFO since.
        const auto bytes = Platform::readRegularFile(path, {.max_bytes = maximumFileSize});
        if (!bytes) return std::nullopt;
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(*bytes);
        // The error state is set by decoding, so this check has to follow decode(). One invalid
        // sequence rejects the whole file.
        if (decoder.hasError()) return std::nullopt;
        return TerminalTheme::fromText(name, text);
    }

    // Guards kept_ and reads_; mutable so that the const reads() can lock it.
    mutable QMutex mutex_;
    QHash<QString, Kept> kept_;
    qint64 reads_ = 0;
};

}  // namespace

bool isValidName(const QString& name) {
    // Names become file names directly inside a folder: "../x" and ".." are refused, "Theme 2"
    // passes.
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u':') && !name.startsWith(u'.');
}

std::optional<TerminalTheme> theme(const QString& name, const QStringList& folders) {
    if (!isValidName(name)) return std::nullopt;
    // An unusable file does not end the search; a later folder may still supply the name.
    for (const QString& folder : folders)
        if (auto found = FileThemes::shared().read(name, QFileInfo(QDir(folder).filePath(name)))) return found;
    return std::nullopt;
}

QList<TerminalTheme> themes(const QStringList& folders) {
    QMap<QString, TerminalTheme> found;
    for (const QString& folder : folders) {
        for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
            const QString name = entry.fileName();
            // Skips names already found before reading the file, so the earlier folder wins, as in
            // theme().
            if (found.contains(name)) continue;
            if (auto theme = FileThemes::shared().read(name, entry)) found.insert(name, std::move(*theme));
        }
    }
    QList<TerminalTheme> list = found.values();
    sortByName(list);
    return list;
}

qint64 filesRead() { return FileThemes::shared().reads(); }

void sortByName(QList<TerminalTheme>& themes) {
    // The C locale knows no numeric collation; file browsers still sort Theme 2 before Theme 10.
    const QLocale locale =
        QLocale().language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : QLocale();
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that compare equal, such as those differing only in case, keep their incoming order.
    std::stable_sort(themes.begin(), themes.end(), [&](const TerminalTheme& a, const TerminalTheme& b) {
        return collator.compare(a.name, b.name) < 0;
    });
}

std::expected<void, Error> save(const TerminalTheme& theme, const QString& folder) {
    // Checked before mkpath, so an invalid name creates no folder.
    if (!isValidName(theme.name)) return std::unexpected(Error{Error::Kind::invalidFileName, {}});
    if (!QDir().mkpath(folder))
        return std::unexpected(Error{Error::Kind::fileSystem, QStringLiteral("cannot create %1").arg(folder)});
    auto written = Platform::AtomicFile::write(QDir(folder).filePath(theme.name), theme.fileText().toUtf8());
    if (!written) return std::unexpected(Error{Error::Kind::fileSystem, written.error()});
    return {};
}

std::expected<void, Error> deleteTheme(const QString& name, const QString& folder) {
    // No theme can be saved under an invalid name, so it is reported as noSuchFile. A valid name
    // whose file is missing fails in remove() and gives fileSystem instead.
    if (!isValidName(name)) return std::unexpected(Error{Error::Kind::noSuchFile, {}});
    QFile file(QDir(folder).filePath(name));
    if (!file.remove()) return std::unexpected(Error{Error::Kind::fileSystem, file.errorString()});
    return {};
}

}  // namespace TerminalThemeCatalog
