#include "TolvaCore/Theme/TerminalThemeCatalog.h"

#include "Platform/AtomicFile.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QStringDecoder>

#include <algorithm>

namespace TerminalThemeCatalog {
namespace {

// The file's text when it is a readable file of valid UTF-8.
std::optional<QString> readText(const QString& path) {
    if (!QFileInfo(path).isFile()) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(file.readAll());
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace

bool isValidName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u':') && !name.startsWith(u'.');
}

std::optional<TerminalTheme> theme(const QString& name, const QStringList& folders) {
    if (!isValidName(name)) return std::nullopt;
    for (const QString& folder : folders)
        if (const auto text = readText(QDir(folder).filePath(name))) return TerminalTheme::fromText(name, *text);
    return std::nullopt;
}

QList<TerminalTheme> themes(const QStringList& folders) {
    QMap<QString, TerminalTheme> found;
    for (const QString& folder : folders) {
        for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
            const QString name = entry.fileName();
            if (found.contains(name)) continue;
            if (const auto text = readText(entry.filePath())) found.insert(name, TerminalTheme::fromText(name, *text));
        }
    }
    QList<TerminalTheme> list = found.values();
    sortByName(list);
    return list;
}

void sortByName(QList<TerminalTheme>& themes) {
    // The C locale knows no numeric collation; file browsers still sort Theme 2 before Theme 10.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : QLocale();
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(themes.begin(), themes.end(), [&](const TerminalTheme& a, const TerminalTheme& b) {
        return collator.compare(a.name, b.name) < 0;
    });
}

std::expected<void, Error> save(const TerminalTheme& theme, const QString& folder) {
    if (!isValidName(theme.name)) return std::unexpected(Error{Error::Kind::invalidFileName, {}});
    if (!QDir().mkpath(folder))
        return std::unexpected(Error{Error::Kind::fileSystem, QStringLiteral("cannot create %1").arg(folder)});
    auto written = Platform::AtomicFile::write(QDir(folder).filePath(theme.name), theme.fileText().toUtf8());
    if (!written) return std::unexpected(Error{Error::Kind::fileSystem, written.error()});
    return {};
}

std::expected<void, Error> deleteTheme(const QString& name, const QString& folder) {
    if (!isValidName(name)) return std::unexpected(Error{Error::Kind::noSuchFile, {}});
    QFile file(QDir(folder).filePath(name));
    if (!file.remove()) return std::unexpected(Error{Error::Kind::fileSystem, file.errorString()});
    return {};
}

}  // namespace TerminalThemeCatalog
