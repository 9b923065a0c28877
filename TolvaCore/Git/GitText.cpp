/*
 * Splits and trims text, and translates paths between a repository's top and a project folder
 * inside it. inProject decides for literalPathspecs whether a path is named from the folder or
 * from the top; an empty prefix means the project is the top itself.
 */
#include "TolvaCore/Git/GitText.h"

namespace GitText {

bool isNewline(QChar c) {
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar(0x2028) ||
           c == QChar(0x2029);
}

QStringList nonEmptyLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    // Runs one step past the last character so that the text's end closes the last line: "a\r\nb"
    // yields a at 1, nothing at 2 and b at 4.
    for (qsizetype at = 0; at <= text.size(); ++at) {
        if (at < text.size() && !isNewline(text[at])) continue;
        if (at > start) lines << text.mid(start, at - start);
        start = at + 1;
    }
    return lines;
}

QString trimmedOfSpacesAndTabs(QStringView text) {
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t')) text = text.mid(1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t')) text.chop(1);
    return text.toString();
}

}  // namespace GitText

namespace GitText {

QString joined(const QString& folder, const QString& path) {
    return folder.endsWith(u'/') ? folder + path : folder + u'/' + path;
}

QString projectFolder(const QString& top, const QString& prefix) {
    return prefix.isEmpty() ? top : joined(top, prefix);
}

QStringList projectPathspec(const QString& prefix) {
    if (prefix.isEmpty()) return {};
    return {QStringLiteral("--"), QStringLiteral(":(literal).")};
}

std::optional<QString> inProject(const QString& path, const QString& prefix) {
    if (prefix.isEmpty()) return path;
    if (path == prefix) return QStringLiteral(".");
    // The added slash keeps siblings out: for prefix app, app/x becomes x while apple/x is
    // outside.
    if (!path.startsWith(prefix + u'/')) return std::nullopt;
    return path.mid(prefix.size() + 1);
}

QStringList literalPathspecs(const QStringList& paths, const QString& prefix) {
    QStringList specs;
    specs.reserve(paths.size());
    for (const QString& path : paths) {
        const std::optional<QString> inside = inProject(path, prefix);
        // Marked literal so that * or ? in a file name isn't read as a pattern.
        specs << (inside ? QStringLiteral(":(literal)") + *inside : QStringLiteral(":(top,literal)") + path);
    }
    return specs;
}

}  // namespace GitText
