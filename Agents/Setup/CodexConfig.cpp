#include "Agents/Setup/CodexConfig.h"
#include "Agents/Setup/SetupText.h"

#include "TolvaCore/ProjectLibrary.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace {

QString snakeCase(const QString& name) {
    QString out;
    for (const QChar c : name) {
        if (c.isUpper() && !out.isEmpty()) out += u'_';
        out += c.toLower();
    }
    return out;
}

}  // namespace

QString CodexConfig::directory(const SetupEnvironment& environment, const QString& home) {
    if (const auto codexHome = SetupEnvironments::nonEmpty(environment, QStringLiteral("CODEX_HOME")))
        return FolderPath::canonical(QUrl::fromLocalFile(QDir::current().absoluteFilePath(*codexHome)));
    return QDir(home).filePath(QStringLiteral(".codex"));
}

std::optional<bool> CodexConfig::featureFlag(const QString& name, const QString& text) {
    static const QRegularExpression lineBreaks(QStringLiteral("\r\n|[\n\v\f\r\u0085\u2028\u2029]"));
    std::optional<QString> table;
    std::optional<bool> result;
    const QString dottedKey = QStringLiteral("features.") + name;
    for (const QString& rawLine : text.split(lineBreaks, Qt::SkipEmptyParts)) {
        const QString line = SetupText::trimmedBlanks(rawLine);
        if (line.startsWith(u"[[")) {
            table.reset();
            continue;
        }
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            table = SetupText::trimmedBlanks(QStringView(line).sliced(1, (close < 0 ? line.size() : close) - 1));
            continue;
        }
        QString key;
        if (table == QStringLiteral("features"))
            key = name;
        else if (!table)
            key = dottedKey;
        else
            continue;
        qsizetype start = 0;
        while (start < line.size() && line[start] == u'=') ++start;
        const qsizetype equals = line.indexOf(u'=', start);
        if (equals < 0) continue;
        const QString first = SetupText::trimmedBlanks(QStringView(line).sliced(start, equals - start));
        const QString second = SetupText::trimmedBlanks(QStringView(line).sliced(equals + 1));
        if (second.isEmpty() || first != key) continue;
        qsizetype tokenEnd = 0;
        while (tokenEnd < second.size() && !second[tokenEnd].isSpace() && second[tokenEnd] != u'#') ++tokenEnd;
        const QStringView token = QStringView(second).first(tokenEnd);
        if (token == u"true")
            result = true;
        else if (token == u"false")
            result = false;
    }
    return result;
}

bool CodexConfig::hooksDisabled(const QString& text) {
    if (featureFlag(QStringLiteral("hooks"), text) == false) return true;
    return featureFlag(QStringLiteral("codex_hooks"), text) == false;
}

QString CodexConfig::hookKey(const QString& hooksPath, const QString& event, int index) {
    return hooksPath + u':' + snakeCase(event) + u':' + QString::number(index) + QStringLiteral(":0");
}

bool CodexConfig::hasTrustState(const QStringList& keys, const QString& text) {
    for (const QString& key : keys)
        if (!text.contains(QStringLiteral("[hooks.state.\"") + key + QStringLiteral("\"]"))) return false;
    return true;
}
