#include "Remote/SSHConfig.h"

#include "TolvaCore/Git/GitText.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <glob.h>

QStringList SSHConfig::aliases() const {
    QSet<QString> seen;
    QStringList found;
    parse(home_ + QStringLiteral("/.ssh/config"), 0, seen, found);
    return found;
}

void SSHConfig::parse(const QString& file, int depth, QSet<QString>& seen, QStringList& aliases) const {
    if (depth > deepestInclude) return;
    QFile input(file);
    const QFileInfo info(file);
    if (!info.isFile() || info.size() > largestFile || !input.open(QIODevice::ReadOnly)) return;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(input.read(largestFile));
    if (decoder.hasError()) return;

    static const QRegularExpression wordBreaks(QStringLiteral("[ \\t=]"));
    for (const QString& line : GitText::nonEmptyLines(text)) {
        const QStringList words = line.split(wordBreaks, Qt::SkipEmptyParts);
        if (words.isEmpty()) continue;
        const QString keyword = words.first().toLower();
        if (keyword == QLatin1String("host")) {
            for (const QString& word : words.sliced(1)) {
                if (word.contains(u'*') || word.contains(u'?') || word.contains(u'!') || seen.contains(word)) continue;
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
