#include "Remote/SSHConfig.h"

#include "Platform/Files/RegularFile.h"
#include "TolvaCore/Git/GitText.h"
#include "TolvaCore/RemoteMachine.h"

#include <QFile>
#include <QStringDecoder>

#include <glob.h>

namespace {

// A line's words as ssh reads them: the keyword ends at a blank or one "=", the rest splits at
// blanks, quotes hold a word together, and a word starting with "#" ends the line. A
// line with a quote left open is no setting.
QStringList configWords(const QString& line) {
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r'; };
    qsizetype at = 0;
    while (at < line.size() && blank(line[at])) ++at;
    const qsizetype keywordStart = at;
    while (at < line.size() && !blank(line[at]) && line[at] != u'=') ++at;
    QStringList words{line.mid(keywordStart, at - keywordStart)};
    while (at < line.size() && blank(line[at])) ++at;
    if (at < line.size() && line[at] == u'=') ++at;
    for (;;) {
        while (at < line.size() && blank(line[at])) ++at;
        if (at == line.size() || line[at] == u'#') break;
        QString word;
        while (at < line.size() && !blank(line[at])) {
            if (line[at] == u'"' || line[at] == u'\'') {
                const qsizetype close = line.indexOf(line[at], at + 1);
                if (close < 0) return {};
                word += line.mid(at + 1, close - at - 1);
                at = close + 1;
            } else {
                word += line[at++];
            }
        }
        words << word;
    }
    return words.first().isEmpty() ? QStringList() : words;
}

}  // namespace

QStringList SSHConfig::aliases() const {
    QSet<QString> seen;
    QStringList found;
    parse(home_ + QStringLiteral("/.ssh/config"), 0, seen, found);
    return found;
}

void SSHConfig::parse(const QString& file, int depth, QSet<QString>& seen, QStringList& aliases) const {
    if (depth > deepestInclude) return;
    // An include can name anything: a FIFO or a device is passed over, not waited on.
    const auto bytes = Platform::readRegularFile(file, {.max_bytes = largestFile});
    if (!bytes) return;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(*bytes);
    if (decoder.hasError()) return;

    for (const QString& line : GitText::nonEmptyLines(text)) {
        const QStringList words = configWords(line);
        if (words.isEmpty()) continue;
        const QString keyword = words.first().toLower();
        if (keyword == QLatin1String("host")) {
            for (const QString& word : words.sliced(1)) {
                // Patterns match no one machine, and a word ssh would take as more than a host is refused.
                if (!RemoteMachine::isValidHost(word) || seen.contains(word)) continue;
                seen.insert(word);
                aliases.append(word);
            }
        } else if (keyword == QLatin1String("include")) {
            for (const QString& pattern : words.sliced(1))
                for (const QString& included : includedFiles(pattern)) parse(included, depth + 1, seen, aliases);
        }
    }
}

QStringList SSHConfig::includedFiles(const QString& pattern) const {
    QString path = pattern;
    if (path == u'~' || path.startsWith(QLatin1String("~/"))) path = home_ + path.mid(1);
    if (!path.startsWith(u'/')) path = home_ + QStringLiteral("/.ssh/") + path;

    glob_t matches{};
    QStringList files;
    if (::glob(QFile::encodeName(path).constData(), 0, nullptr, &matches) == 0)
        for (size_t i = 0; i < matches.gl_pathc; ++i) files.append(QFile::decodeName(matches.gl_pathv[i]));
    ::globfree(&matches);
    return files;
}
