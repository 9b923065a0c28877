#include "Remote/SSHConfig.h"

#include "Platform/Files/RegularFile.h"
#include "TolvaCore/Git/GitText.h"
#include "TolvaCore/RemoteMachine.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>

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

SSHConfig::Reading SSHConfig::read() const {
    Reading reading;
    parse(home_ + QStringLiteral("/.ssh/config"), 0, reading);
    return reading;
}

void SSHConfig::parse(const QString& file, int depth, Reading& reading) const {
    if (depth > deepestInclude || stopped()) return;
    // A file included again (by itself, say) has given all it has the first time.
    const QString canonical = QFileInfo(file).canonicalFilePath();
    if (canonical.isEmpty() || reading.files.contains(canonical)) return;
    if (reading.files.size() == mostFiles) {
        reading.notes << QStringLiteral("ssh 配置已读满 %1 个文件，没读 %2").arg(mostFiles).arg(file);
        return;
    }
    // An include can name anything: a FIFO or a device is passed over, not waited on.
    const auto bytes =
        Platform::readRegularFile(canonical, {.max_bytes = static_cast<std::size_t>(mostBytes - reading.bytes)});
    if (!bytes) {
        if (bytes.error() == EFBIG)
            reading.notes << QStringLiteral("ssh 配置已读满 %1 字节，没读 %2").arg(mostBytes).arg(file);
        return;
    }
    reading.files << canonical;
    reading.bytes += bytes->size();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(*bytes);
    if (decoder.hasError()) return;

    for (const QString& line : GitText::nonEmptyLines(text)) {
        if (stopped()) return;
        const QStringList words = configWords(line);
        if (words.isEmpty()) continue;
        const QString keyword = words.first().toLower();
        if (keyword == QLatin1String("host")) {
            for (const QString& word : words.sliced(1)) {
                // Patterns match no one machine, and a word ssh would take as more than a host is refused.
                if (!RemoteMachine::isValidHost(word) || reading.seen.contains(word)) continue;
                reading.seen.insert(word);
                reading.aliases.append(word);
            }
        } else if (keyword == QLatin1String("include")) {
            for (const QString& pattern : words.sliced(1))
                for (const QString& included : includedFiles(pattern)) parse(included, depth + 1, reading);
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
