/*
 * Checks how a conversation's title is found, either in the tail of a transcript or in the Codex
 * index that maps thread ids to names. Both are JSON records, one to a line, so the helpers build
 * such texts in memory first. Later tests put the same kind of content in real files, to cover how
 * much is read, which paths are turned down and where the index is looked for. The index test
 * changes the process environment and puts it back before it ends.
 */
#include "Agents/AgentTitles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using AgentTitles::codexThreadName;
using AgentTitles::transcriptTitle;

// The two custom shapes differ in where the title sits: this one nests it under systemPayload, the
// next has it at the top level. The blanks around Mine are there to show that titles are trimmed.
const QByteArray customA =
    R"({"subtype": "custom_title", "type": "system", "systemPayload": {"customTitle": " Mine "}})";
const QByteArray customB = R"({"type": "custom-title", "customTitle": "Named"})";
const QByteArray generated = R"({"type": "ai-title", "aiTitle": "Guessed"})";
const QByteArray filler = R"({"type": "user", "message": "hello"})";

QByteArray lines(std::initializer_list<QByteArray> records) {
    QByteArray text;
    for (const QByteArray& line : records) text += line + '\n';
    return text;
}

TEST(AgentTitles, TranscriptTitleRecords) {
    // A custom title beats a newer generated one only when it is at most three lines before it:
    // with two fillers between them the distance is 3 and Named wins, with three fillers it is 4
    // and Guessed wins. Several later rows contain the marker text without being a usable title
    // record, so finding the marker is not enough. The cut row imitates a tail that starts in the
    // middle of a record.
    const struct {
        const char* name;
        QByteArray tail;
        std::optional<QString> title;
    } cases[] = {
        {"custom after generated", lines({generated, customB}), "Named"},
        {"custom one line before", lines({customB, generated}), "Named"},
        {"custom three lines before", lines({customB, filler, filler, generated}), "Named"},
        {"custom four lines before", lines({customB, filler, filler, filler, generated}), "Guessed"},
        {"newest generated wins", lines({R"({"type": "ai-title", "aiTitle": "Old"})", generated}), "Guessed"},
        {"shape A, whatever its type", lines({customA}), "Mine"},
        {"blank custom title passed over", lines({generated, R"({"type": "custom-title", "customTitle": "  "})"}),
         "Guessed"},
        {"marker inside another string", lines({R"({"type": "user", "text": "\"ai-title\" mentioned"})"}),
         std::nullopt},
        {"trailing text rejected", lines({customB + " x"}), std::nullopt},
        {"trailing blanks accepted", lines({customB + " \t\r"}), "Named"},
        {"byte-order mark accepted", lines({"\xEF\xBB\xBF" + customB}), "Named"},
        {"cut first line", "tle\", \"customTitle\": \"Cut\"}\n" + lines({filler}), std::nullopt},
        {"not a string", lines({R"({"type": "custom-title", "customTitle": 3})"}), std::nullopt},
        {"too deep", lines({QByteArray(600, '[') + "\"custom-title\"" + QByteArray(600, ']')}), std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(transcriptTitle(c.tail), c.title) << c.name;
}

TEST(AgentTitles, TranscriptFilesAreReadFromTheirEnd) {
    QTemporaryDir directory;
    // The title record starts exactly `titleFromEnd` bytes before the end of a file of `size`
    // bytes. For 100 and 1000: 899 x and a newline, the 49-byte record, then 50 y and a newline.
    // So `titleFromEnd` must be at least 50 and less than `size`. The file is flushed and closed
    // when it goes out of scope on return, before the path is read.
    const auto transcript = [&](const QString& name, qsizetype titleFromEnd, qsizetype size) {
        const QString path = directory.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray title = customB + '\n';
        file.write(QByteArray(size - titleFromEnd - 1, 'x') + '\n' + title);
        file.write(QByteArray(titleFromEnd - title.size() - 1, 'y') + '\n');
        return path;
    };
    // Both files have the same size, so the different results come from the distance to the end
    // alone: 500000 bytes back is still read, 1500000 is not.
    EXPECT_EQ(AgentTitles::transcriptTitleAtPath(transcript("near.jsonl", 500000, 2000000)), "Named");
    EXPECT_EQ(AgentTitles::transcriptTitleAtPath(transcript("far.jsonl", 1500000, 2000000)), std::nullopt);
    EXPECT_EQ(AgentTitles::transcriptTitleAtPath(transcript("last.jsonl", 100, 1000)), "Named");
    // Same bytes under another extension: the path must end in .jsonl for the file to be
    // considered.
    QFile::copy(directory.filePath("near.jsonl"), directory.filePath("near.json"));
    EXPECT_EQ(AgentTitles::transcriptTitleAtPath(directory.filePath("near.json")), std::nullopt);
    EXPECT_EQ(AgentTitles::transcriptTitleAtPath(directory.filePath("missing.jsonl")), std::nullopt);

    // A FIFO or a folder at the path is unreadable, and opening a FIFO never blocks.
    const QString fifo = directory.filePath("fifo.jsonl");
    ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
    EXPECT_EQ(AgentTitles::transcriptTitleAtPath(fifo), std::nullopt);
    QDir().mkpath(directory.filePath("folder.jsonl"));
    EXPECT_EQ(AgentTitles::transcriptTitleAtPath(directory.filePath("folder.jsonl")), std::nullopt);
}

TEST(AgentTitles, CodexThreadNames) {
    // Later records override earlier ones for the same id, so a gives Renamed. The id d occurs
    // only inside a note, and 5 is a number rather than a string, so neither may match.
    const QByteArray index = lines({
        R"({"id": "a", "thread_name": "First"})",
        R"({"id": "a", "thread_name": " Renamed "})",
        R"({"id": "b", "thread_name": "Named before"})",
        R"({"id": "b", "thread_name": ""})",
        R"({"id": "c", "note": "mentions d"})",
        R"({"id": 5, "thread_name": "number"})",
    });
    EXPECT_EQ(codexThreadName("a", index), "Renamed");
    EXPECT_EQ(codexThreadName("b", index), std::nullopt);  // the newest record alone decides
    EXPECT_EQ(codexThreadName("d", index), std::nullopt);
    EXPECT_EQ(codexThreadName("5", index), std::nullopt);
    EXPECT_EQ(codexThreadName("", index), std::nullopt);

    QTemporaryDir directory;
    QDir().mkpath(directory.filePath("real"));
    QFile::link(directory.filePath("real"), directory.filePath("link"));
    QFile file(directory.filePath("real/session_index.jsonl"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(index);
    // Closing flushes the buffered records; the lookup below opens the file by itself and would
    // otherwise find it empty.
    file.close();
    // `qgetenv` gives a null array for an unset variable and an empty one for a variable set to
    // nothing, which is how the last line knows whether to unset it. The checks in between use
    // EXPECT, so a failure does not skip the restoring.
    const QByteArray saved = qgetenv("CODEX_HOME");
    qputenv("CODEX_HOME", directory.filePath("link").toUtf8());
    // The link in CODEX_HOME is resolved. The expected path is made canonical too, since the
    // temporary folder may itself lie behind a link.
    EXPECT_EQ(AgentTitles::defaultCodexIndex(), QDir(directory.path()).canonicalPath() + "/real/session_index.jsonl");
    EXPECT_EQ(codexThreadName(QStringLiteral("a")), "Renamed");
    qputenv("CODEX_HOME", "");
    EXPECT_EQ(AgentTitles::defaultCodexIndex(), QDir::homePath() + "/.codex/session_index.jsonl");
    qputenv("CODEX_HOME", saved);
    if (saved.isNull()) qunsetenv("CODEX_HOME");
}

}  // namespace
