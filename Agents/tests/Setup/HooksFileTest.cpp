/*
 * Checks how HooksFile reads and rewrites a settings file that an agent may be writing at the same
 * time. Data goes from readBytes or readText to write, which takes the new bytes and the bytes
 * that were read, and refuses when the path no longer holds the latter. A third argument lets a
 * test replace the rename step, so that an agent's write lands at an exact moment of the swap; the
 * replacement then makes the real renameat2 call. The last two tests cover how JSON is rendered
 * again and where each agent's file lies.
 */
#include "Agents/Setup/HooksFile.h"
#include "Agents/tests/SetupTesting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

using SetupTesting::contents;
using SetupTesting::put;

// An agent's own write of its settings: whole, to a file of its own renamed over the path.
void agentWrites(const QString& path, const QByteArray& bytes) {
    // rename puts the new file at the path in one step, so a reader finds the old or the new bytes
    // but never a part, and the path gets another inode with each write.
    const QString aside = path + ".agent";
    put(aside, bytes);
    ASSERT_EQ(std::rename(QFile::encodeName(aside).constData(), QFile::encodeName(path).constData()), 0);
}

// Hidden and special files are listed too, so a temporary file left behind makes the comparison
// fail.
QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

mode_t modeOf(const QString& path) {
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

}  // namespace

TEST(HooksFile, WritingTheBytesThatWereReadTouchesNothing) {
    QTemporaryDir dir;
    const HooksFile file(dir.filePath("none/settings.json"));
    ASSERT_TRUE(file.write(QByteArray("{}\n"), QByteArray("{}\n")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("none")));

    const HooksFile existing(dir.filePath("settings.json"));
    put(existing.path, "{}\n");
    ASSERT_TRUE(existing.write(QByteArray("{}\n"), QByteArray("{}\n")));
    EXPECT_FALSE(QFileInfo::exists(existing.path + ".tolva-backup"));
}

TEST(HooksFile, ANewFileGetsItsFoldersNoBackupAndDefaultPermissions) {
    QTemporaryDir dir;
    const HooksFile file(dir.filePath(".copilot/hooks/tolva.json"), dir.filePath(".copilot"));
    // nullopt stands for no file at the time of reading, which leaves nothing to back up.
    ASSERT_TRUE(file.write(QByteArray("{}\n"), std::nullopt));
    EXPECT_EQ(contents(file.path), "{}\n");
    EXPECT_FALSE(QFileInfo::exists(file.path + ".tolva-backup"));
    // The mask can only be read by setting it, so it's set to 0 and put back at once. A mask of
    // 022 gives 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(modeOf(file.path), 0666 & ~mask);
}

TEST(HooksFile, KeepsAPrivateModeOnFileAndBackupAndIsNeverWiderInBetween) {
    QTemporaryDir dir;
    const HooksFile file(dir.filePath("settings.json"));
    put(file.path, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(file.path).constData(), 0600), 0);

    QList<mode_t> seen;
    ASSERT_TRUE(file.write(QByteArray("new"), QByteArray("old"), [&](const char* from, const char* to, unsigned flags) {
        // Taken just before each rename, while the new file still has its temporary name: a mode
        // narrowed only afterwards would show here as something other than 0600.
        seen.append(modeOf(QFile::decodeName(from)));
        return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
    }));
    EXPECT_EQ(seen, (QList<mode_t>{0600, 0600}));  // the backup's temporary file, then the file's
    EXPECT_EQ(contents(file.path), "new");
    EXPECT_EQ(modeOf(file.path), 0600u);
    EXPECT_EQ(contents(file.path + ".tolva-backup"), "old");
    EXPECT_EQ(modeOf(file.path + ".tolva-backup"), 0600u);
}

TEST(HooksFile, RewritesALinkedFileAtItsTarget) {
    QTemporaryDir dir;
    put(dir.filePath("dotfiles/settings.json"), "old");
    QDir().mkpath(dir.filePath(".claude"));
    ASSERT_TRUE(QFile::link(dir.filePath("dotfiles/settings.json"), dir.filePath(".claude/settings.json")));
    const HooksFile file(dir.filePath(".claude/settings.json"));
    const auto read = file.readText();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text, "old");
    // Renaming over the given path would replace the link by a plain file. The write goes to the
    // link's target instead, with the backup beside that target.
    ASSERT_TRUE(file.write(QStringLiteral("new"), read->bytes));
    EXPECT_TRUE(QFileInfo(file.path).isSymLink());
    EXPECT_EQ(contents(dir.filePath("dotfiles/settings.json")), "new");
    EXPECT_EQ(contents(dir.filePath("dotfiles/settings.json.tolva-backup")), "old");
}

TEST(HooksFile, LeavesAFileThatChangedSinceItWasRead) {
    QTemporaryDir dir;
    const HooksFile file(dir.filePath("settings.json"));
    put(file.path, "theirs");
    EXPECT_FALSE(file.write(QByteArray("ours"), QByteArray("what we read")));
    EXPECT_FALSE(file.write(QByteArray("ours"), std::nullopt));
    EXPECT_EQ(contents(file.path), "theirs");
    EXPECT_FALSE(QFileInfo::exists(file.path + ".tolva-backup"));
}

// The agent's write lands after Tolva's check and before its file takes the path: the swap
// finds it and puts it back.
TEST(HooksFile, AnAgentsWriteUpToTheSwapStaysInPlace) {
    for (const bool existed : {true, false}) {
        QTemporaryDir dir;
        const HooksFile file(dir.filePath("settings.json"));
        if (existed) put(file.path, "read");
        const std::optional<QByteArray> read = existed ? std::optional<QByteArray>("read") : std::nullopt;
        int steps = 0;
        const auto result = file.write(QByteArray("ours"), read, [&](const char* from, const char* to, unsigned flags) {
            // The name is tested first, so the rename of the backup doesn't use up the count. With
            // steps at 0 the agent writes once; a later rename that puts its file back runs
            // undisturbed.
            if (QFileInfo(QFile::decodeName(to)).fileName() == "settings.json" && steps++ == 0)
                agentWrites(file.path, "theirs");
            return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
        });
        EXPECT_FALSE(result) << existed;
        EXPECT_EQ(contents(file.path), "theirs") << existed;
        // The backup is made before the swap and stays after a refused write. With no file at the
        // start there was nothing to back up.
        const QStringList expected =
            existed ? QStringList{"settings.json", "settings.json.tolva-backup"} : QStringList{"settings.json"};
        EXPECT_EQ(namesIn(dir.path()), expected) << existed;
    }
}

// An agent that rewrites its settings in bursts while Tolva installs again and again: once
// both are done, the file holds the agent's last write of each burst, never an older one.
TEST(HooksFile, AnAgentWritingWhileTolvaInstallsLosesNothing) {
    QTemporaryDir dir;
    const HooksFile file(dir.filePath("settings.json"));
    put(file.path, "agent 0\n");
    constexpr int bursts = 100, writes = 10;
    int lost = 0, installs = 0;
    for (int burst = 0; burst < bursts; ++burst) {
        const int last = (burst + 1) * writes;
        std::atomic<bool> done = false;
        std::thread agent([&] {
            for (int n = last - writes + 1; n <= last; ++n)
                agentWrites(file.path, "agent " + QByteArray::number(n) + "\n");
            done = true;
        });
        do {
            const auto read = file.readBytes();
            ASSERT_TRUE(read && *read);
            // Each write of the agent's drops the tolva line, which gives the next round something
            // to install. A refused write is a normal result here, as the next round reads afresh.
            if (!(*read)->endsWith("tolva\n")) (void)file.write(**read + "tolva\n", *read);
            ++installs;
        } while (!done);
        agent.join();
        // Only the start is compared, since a tolva line may follow. The newline keeps agent 10
        // from matching agent 100.
        if (!contents(file.path).startsWith("agent " + QByteArray::number(last) + "\n")) ++lost;
    }
    EXPECT_EQ(lost, 0) << "of " << bursts << " bursts, with " << installs << " installs";
    EXPECT_EQ(namesIn(dir.path()), (QStringList{"settings.json", "settings.json.tolva-backup"}));
}

// Each write of the agent's frees the inode it replaced, and a file system may give that number
// straight to the agent's next file: here the newest write gets the number of the file Tolva
// placed, which the swap back must not take for its own.
TEST(HooksFile, AnAgentsNewestWriteIsKeptWhenItTakesTheNumberOfTolvasFile) {
    QTemporaryDir dir;
    const HooksFile file(dir.filePath("settings.json"));
    put(file.path, "agent 0\n");
    int exchanges = 0;
    const auto written = file.write(QByteArray("agent 0\ntolva\n"), QByteArray("agent 0\n"),
                                    [&](const char* from, const char* to, unsigned flags) {
                                        // Counts each exchange, so the test for the second one
                                        // must come after it. Agent 1 lands before the first
                                        // exchange, which therefore moves it aside and our file
                                        // in; agents 2 and 3 land before the second, the swap
                                        // back, which would put agent 1 over the newer agent 3.
                                        if (flags == RENAME_EXCHANGE && ++exchanges == 1)
                                            agentWrites(file.path, "agent 1\n");
                                        if (flags == RENAME_EXCHANGE && exchanges == 2) {
                                            agentWrites(file.path, "agent 2\n");
                                            agentWrites(file.path, "agent 3\n");
                                        }
                                        return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
                                    });
    EXPECT_FALSE(written);
    EXPECT_EQ(contents(file.path), "agent 3\n");
    EXPECT_EQ(namesIn(dir.path()), (QStringList{"settings.json", "settings.json.tolva-backup"}));
}

// Opening a FIFO to read normally blocks until a writer comes, and none does here, so a plain open
// would hang the test.
TEST(HooksFile, AFolderOrAFIFOAtThePathIsUnreadableAndNeverBlocks) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("folder/settings.json"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo.json")).constData(), 0600), 0);
    for (const char* name : {"folder/settings.json", "fifo.json"}) {
        const HooksFile file(dir.filePath(name));
        EXPECT_FALSE(file.readText()) << name;
        EXPECT_FALSE(file.readBytes()) << name;
    }
    const auto missing = HooksFile(dir.filePath("missing.toml")).readText();
    ASSERT_TRUE(missing);
    // A missing file is no error: text is empty, and the absent bytes are what write takes to mean
    // that there was no file.
    EXPECT_EQ(missing->text, QString());
    EXPECT_FALSE(missing->bytes);
}

TEST(HooksFileDocument, KeepsIndentationAndFinalNewline) {
    // The indentation is taken from the text, six spaces in the fifth case, and is two spaces
    // where the text shows none. A byte order mark goes. Text with CRLF comes back with LF, two
    // spaces and no final newline.
    const struct {
        QByteArray data;
        QByteArray rendered;
    } cases[] = {
        {"{}", "{}"},
        {"{}\n", "{}\n"},
        {"{\n\t\"a\": 1\n}\n", "{\n\t\"a\": 1\n}\n"},
        {"{\n    \"a\": [1]\n}", "{\n    \"a\": [\n        1\n    ]\n}"},
        {"{\n\n      \"a\": 1}\n", "{\n      \"a\": 1\n}\n"},
        {"{\"a\": 1}\n", "{\n  \"a\": 1\n}\n"},
        {"\xEF\xBB\xBF{}\n", "{}\n"},
        {"{\r\n    \"a\": 1\r\n}\r\n", "{\n  \"a\": 1\n}"},
    };
    for (const auto& [data, rendered] : cases) {
        const auto document = HooksFile::Document::parse(data);
        ASSERT_TRUE(document) << data.toStdString();
        EXPECT_EQ(document->rendered(), rendered) << data.toStdString();
        // original keeps the bytes as they came, byte order mark and CRLF included, since write
        // compares against what is on disk.
        EXPECT_EQ(document->original, data);
    }
    const auto missing = HooksFile::Document::parse(std::nullopt);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->rendered(), "{}\n");
    EXPECT_FALSE(missing->original);
    EXPECT_EQ(HooksFile::Document::parse(QByteArray("{,}")).error().offset, 1);
}

TEST(HooksFile, FindsEachAgentsFileAndHonoursItsVariables) {
    QTemporaryDir dir;
    const QString home = dir.path();
    // Must exist before the table is built, because the qoder path depends on which folder is
    // there: .qoder-cn is used while .qoder is missing, and .qoder wins once it's made below.
    QDir().mkpath(home + "/.qoder-cn");
    const SetupEnvironment none;
    // An empty variable counts as unset, so these give the same paths as no variable.
    const SetupEnvironment empty{{"CLAUDE_CONFIG_DIR", ""}, {"GEMINI_CLI_HOME", ""}, {"GROK_HOME", ""}};
    const SetupEnvironment moved{{"CLAUDE_CONFIG_DIR", "/c"}, {"CODEX_HOME", "/nonexistent/codex/"},
                                 {"GEMINI_CLI_HOME", "/g"},   {"QWEN_HOME", "/q"},
                                 {"KIMI_CODE_HOME", "/k"},    {"GROK_HOME", "/x"},
                                 {"COPILOT_HOME", "/p"}};
    // GEMINI_CLI_HOME replaces the home, so .gemini still follows: /g gives /g/.gemini. The other
    // variables here replace the agent's own folder: /c gives /c/settings.json. For grok and
    // copilot agentDirectory is the folder above hooks.
    const struct {
        HooksFile file;
        QString path, agentDirectory;
    } cases[] = {
        {HooksFile::claude(none, home), home + "/.claude/settings.json", home + "/.claude"},
        {HooksFile::claude(empty, home), home + "/.claude/settings.json", home + "/.claude"},
        {HooksFile::claude(moved, home), "/c/settings.json", "/c"},
        {HooksFile::codex(none, home), home + "/.codex/hooks.json", home + "/.codex"},
        {HooksFile::codex(moved, home), "/nonexistent/codex/hooks.json", "/nonexistent/codex"},
        {HooksFile::gemini(none, home), home + "/.gemini/settings.json", home + "/.gemini"},
        {HooksFile::gemini(moved, home), "/g/.gemini/settings.json", "/g/.gemini"},
        {HooksFile::qwen(moved, home), "/q/settings.json", "/q"},
        {HooksFile::kimi(none, home), home + "/.kimi-code/config.toml", home + "/.kimi-code"},
        {HooksFile::kimi(moved, home), "/k/config.toml", "/k"},
        {HooksFile::qoder(home), home + "/.qoder-cn/settings.json", home + "/.qoder-cn"},
        {HooksFile::codebuddy(home), home + "/.codebuddy/settings.json", home + "/.codebuddy"},
        {HooksFile::droid(home), home + "/.factory/settings.json", home + "/.factory"},
        {HooksFile::grok(empty, home), home + "/.grok/hooks/tolva.json", home + "/.grok"},
        {HooksFile::grok(moved, home), "/x/hooks/tolva.json", "/x"},
        {HooksFile::copilot(moved, home), "/p/hooks/tolva.json", "/p"},
        {HooksFile::cursor(home), home + "/.cursor/hooks.json", home + "/.cursor"},
    };
    for (const auto& [file, path, agentDirectory] : cases) {
        EXPECT_EQ(file.path, path);
        EXPECT_EQ(file.agentDirectory, agentDirectory) << path.toStdString();
    }
    EXPECT_TRUE(HooksFile::kimi(none, home).isTOML);
    EXPECT_FALSE(HooksFile::claude(none, home).isTOML);

    QDir().mkpath(home + "/.qoder");
    EXPECT_EQ(HooksFile::qoder(home).path, home + "/.qoder/settings.json");
}
