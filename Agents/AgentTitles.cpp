/*
 * Finds conversation titles by reading agents' JSON Lines files backwards, since the newest record
 * counts. The file functions fetch a tail and hand its bytes to the parsing functions, which need
 * no file and can be used alone. Lines are first searched for a plain substring and decoded only
 * if that matches, which spares parsing long transcripts. A line cut off at the start of a tail
 * simply fails to decode and is passed over.
 */
#include "Agents/AgentTitles.h"

#include "Platform/Files/FileTail.h"
#include "TolvaCore/Json/JSON.h"
#include "TolvaCore/ProjectLibrary.h"

#include <QDir>
#include <QUrl>

namespace AgentTitles {
namespace {

// Lines from the last to the first, empty ones dropped.
template <typename Visit>
void forEachLineFromEnd(QByteArrayView tail, Visit visit) {
    // For "a\n\nb" the first round visits "b" and sets end to 2, the second finds an empty line
    // and skips it, and the third visits "a" and sets end to -1, which ends the loop. A visitor
    // that returns false stops the walk.
    qsizetype end = tail.size();
    while (end > 0) {
        const qsizetype start = tail.sliced(0, end).lastIndexOf('\n') + 1;
        if (start < end && !visit(tail.sliced(start, end - start))) return;
        end = start - 1;
    }
}

std::optional<JSON> record(QByteArrayView line) {
    // A byte order mark can open the first line of a file, and is cut off before decoding.
    if (line.startsWith("\xEF\xBB\xBF")) line = line.sliced(3);
    auto value = JSON::decode(line);  // refuses trailing text other than white space
    return value ? std::optional(*value) : std::nullopt;
}

std::optional<QString> titleOf(const std::optional<JSON>& value) {
    if (!value) return std::nullopt;
    const auto text = value->string();
    if (!text) return std::nullopt;
    // A title of blanks alone counts as none, so callers go on looking for another.
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

std::optional<QString> member(const std::optional<JSON>& value, QStringView key) {
    return value ? (*value)[key].and_then([](const JSON& v) { return v.string(); }) : std::nullopt;
}

}  // namespace

std::optional<QString> transcriptTitle(QByteArrayView tail) {
    std::optional<QString> generated;
    int linesAfterGenerated = 0;
    std::optional<QString> custom;
    forEachLineFromEnd(tail, [&](QByteArrayView line) {
        // A custom title beats a generated one, but may stand a little before it. After the
        // generated title at most three more non-empty lines are looked at, then the walk ends.
        if (generated && ++linesAfterGenerated > 3) return false;
        const bool mayBeCustom = line.contains("\"custom-title\"") || line.contains("\"custom_title\"");
        // Once a generated title is known, older ones are not even decoded.
        if (!mayBeCustom && (generated || !line.contains("\"ai-title\""))) return true;
        const auto parsed = record(line);
        if (!parsed) return true;
        // Custom titles come in two shapes: nested in systemPayload under this subtype, or
        // directly in the record under the type below. A blank title in either doesn't stop the
        // search.
        if (member(parsed, u"subtype") == u"custom_title") {
            const auto payload = (*parsed)[u"systemPayload"];
            if ((custom = titleOf(payload ? (*payload)[u"customTitle"] : std::nullopt))) return false;
        }
        const auto type = member(parsed, u"type");
        if (type == u"custom-title") {
            if ((custom = titleOf((*parsed)[u"customTitle"]))) return false;
        } else if (type == u"ai-title" && !generated) {
            generated = titleOf((*parsed)[u"aiTitle"]);
        }
        return true;
    });
    return custom ? custom : generated;
}

std::optional<QString> transcriptTitleOfFile(const QString& path) {
    const auto first = Platform::FileTail::read(path, transcriptFirstRead);
    if (!first) return std::nullopt;
    // The larger read is worth its cost only if the first gave no title and the file has more than
    // those 65536 bytes.
    if (auto title = transcriptTitle(first->bytes); title || first->fileSize <= transcriptFirstRead) return title;
    const auto second = Platform::FileTail::read(path, transcriptSecondRead);
    return second ? transcriptTitle(second->bytes) : std::nullopt;
}

std::optional<QString> transcriptTitleAtPath(const QString& path) {
    return path.endsWith(QStringLiteral(".jsonl")) ? transcriptTitleOfFile(path) : std::nullopt;
}

QString defaultCodexIndex() {
    const QString home = qEnvironmentVariable("CODEX_HOME");
    const QString folder = home.isEmpty() ? QDir::home().filePath(QStringLiteral(".codex"))
                                          : FolderPath::canonical(QUrl::fromLocalFile(home));
    return QDir(folder).filePath(QStringLiteral("session_index.jsonl"));
}

std::optional<QString> codexThreadName(const QString& sessionID, QByteArrayView tail) {
    const QByteArray id = sessionID.toUtf8();
    if (id.isEmpty()) return std::nullopt;
    std::optional<QString> name;
    forEachLineFromEnd(tail, [&](QByteArrayView line) {
        // A cheap filter: the id may also occur in another field, so the decoded record's own id
        // is compared next.
        if (!line.contains(id)) return true;
        const auto parsed = record(line);
        if (!parsed || member(parsed, u"id") != sessionID) return true;
        name = titleOf((*parsed)[u"thread_name"]);  // the newest record decides alone
        return false;
    });
    return name;
}

std::optional<QString> codexThreadNameInIndex(const QString& sessionID, const QString& indexPath) {
    const auto tail = Platform::FileTail::read(indexPath, codexIndexRead);
    return tail ? codexThreadName(sessionID, tail->bytes) : std::nullopt;
}

std::optional<QString> codexThreadName(const QString& sessionID) {
    return codexThreadNameInIndex(sessionID, defaultCodexIndex());
}

}  // namespace AgentTitles
