/*
 * Checks RemotePayload against small resource folders built in temporary directories, and against
 * the share folder of the build itself. Byte builders make the heads of Mach-O files in memory, so
 * the architecture reader is tried without real binaries. Resources lays out one daemon and two
 * support folders; the tests then change that tree on disk and ask a new payload object again.
 * OutputTail is tested at the end and shares nothing with the rest.
 */
#include "Remote/RemotePayload.h"

#include "TestSupport/FakeMainExecutor.h"
#include "Platform/Process/ProcessRunner.h"
#include "Remote/OutputTail.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Shifts the highest byte out first, so 0xCAFEBABE becomes CA FE BA BE whatever the byte order of
// the machine running the test.
QByteArray bigEndian(quint32 value) {
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

// Entries take 20 bytes after the magic 0xCAFEBABE and 32 after any other. Only the processor type
// at the start of an entry is filled in, the rest stays zero. Two types under 0xCAFEBABE give 8 +
// 2 * 20 = 48 bytes.
QByteArray fat(quint32 magic, std::initializer_list<quint32> types) {
    const int entry = magic == 0xCAFEBABE ? 20 : 32;
    QByteArray bytes = bigEndian(magic) + bigEndian(quint32(types.size()));
    for (quint32 type : types) bytes += bigEndian(type) + QByteArray(entry - 4, '\0');
    return bytes;
}

// The processor type follows the magic lowest byte first, the reverse of the fat table's order:
// 0x0100000C is stored as 0C 00 00 01.
QByteArray thin(quint32 type) {
    const char bytes[] = {'\xCF',     '\xFA',          '\xED',           '\xFE',
                          char(type), char(type >> 8), char(type >> 16), char(type >> 24)};
    return QByteArray(bytes, 8);
}

bool write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Resources laid out as the build lays them out.
struct Resources {
    QTemporaryDir folder;
    Resources() {
        write(path("linux/x86_64/tolvad"), "daemon");
        // write() leaves the file without an execute bit, and includesDaemon demands one.
        QFile::setPermissions(path("linux/x86_64/tolvad"), QFile::ReadOwner | QFile::ExeOwner);
        write(path("ghostty/shell-integration/bash/ghostty.bash"), "integration");
        write(path("terminfo/78/xterm-ghostty"), "entry");
    }
    QString path(const QString& name) const { return folder.filePath(name); }
    // Made anew on each call, so a test that has changed the folder never depends on what an
    // earlier object had read.
    RemotePayload payload() const { return RemotePayload(folder.path()); }
};

}  // namespace

// White space around the name is ignored, but case counts: "linux" in lower case is no platform.
// Two spellings of a processor lead to one name.
TEST(RemotePayload, NamesPlatformsAndProcessors) {
    EXPECT_EQ(RemotePayload::platform(" Linux\n"), RemotePlatform::linux);
    EXPECT_EQ(RemotePayload::platform("Darwin"), RemotePlatform::macOS);
    EXPECT_EQ(RemotePayload::platform("linux"), std::nullopt);
    EXPECT_EQ(RemotePayload::platform("FreeBSD"), std::nullopt);
    const std::pair<const char*, std::optional<QString>> machines[] = {
        {"x86_64", "x86_64"},  {"amd64\n", "x86_64"},  {"aarch64", "aarch64"},
        {" arm64", "aarch64"}, {"i686", std::nullopt}, {"armv7l", std::nullopt}};
    for (const auto& [machine, expected] : machines)
        EXPECT_EQ(RemotePayload::architecture(machine), expected) << machine;
}

TEST(RemotePayload, ReadsTheArchitecturesOfMachOFiles) {
    constexpr quint32 arm = 0x0100000C, intel = 0x01000007, powerPC = 0x12;
    // Input that is no Mach-O file, is cut short or names only unknown processors gives an empty
    // set. Where 1000 entries are claimed, just 4 + 16 = 20 bytes follow, one whole entry, so arm
    // alone is found.
    const std::pair<QByteArray, QSet<QString>> cases[] = {
        {fat(0xCAFEBABE, {intel, arm}), {"x86_64", "aarch64"}},
        {fat(0xCAFEBABF, {arm}), {"aarch64"}},
        {fat(0xCAFEBABE, {powerPC}), {}},
        {thin(arm), {"aarch64"}},
        {thin(intel), {"x86_64"}},
        {thin(powerPC), {}},
        {QByteArray("\x7f"
                    "ELF\2\1\1\0",
                    8),
         {}},
        {QByteArray("\xCA\xFE", 2), {}},
        // A count far past the bytes read: entries beyond them are skipped.
        {bigEndian(0xCAFEBABE) + bigEndian(1000) + bigEndian(arm) + QByteArray(16, '\0'), {"aarch64"}},
        {bigEndian(0xCAFEBABE).left(4), {}},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(RemotePayload::machOArchitectures(bytes), expected) << bytes.toHex().constData();
}

TEST(RemotePayload, ServesAHostOnlyWithAnExecutableDaemonAndBothSupportFolders) {
    Resources resources;
    EXPECT_TRUE(resources.payload().includesDaemon(RemotePlatform::linux, "x86_64"));
    EXPECT_FALSE(resources.payload().includesDaemon(RemotePlatform::linux, "aarch64"));
    // No daemon for macOS hosts is built here.
    EXPECT_FALSE(resources.payload().includesDaemon(RemotePlatform::macOS, "aarch64"));
    QFile::setPermissions(resources.path("linux/x86_64/tolvad"), QFile::ReadOwner);
    EXPECT_FALSE(resources.payload().includesDaemon(RemotePlatform::linux, "x86_64"));
    // Put back before terminfo is removed, so the last refusal can only come from the missing
    // folder.
    QFile::setPermissions(resources.path("linux/x86_64/tolvad"), QFile::ReadOwner | QFile::ExeOwner);
    QDir(resources.path("terminfo")).removeRecursively();
    EXPECT_FALSE(resources.payload().includesDaemon(RemotePlatform::linux, "x86_64"));
}

// Each stamp is compared with the one just before it, so every change has to alter it by itself: a
// new name with the same contents, a new folder, one more byte in the daemon.
TEST(RemotePayload, TheStampFollowsEveryFileAndName) {
    Resources resources;
    // value() throws when there is no stamp, which fails the test at once.
    const auto stamp = [&] { return resources.payload().version(RemotePlatform::linux, "x86_64").value(); };
    const QString first = stamp();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{16}$").match(first).hasMatch()) << first.toStdString();
    EXPECT_EQ(stamp(), first);
    EXPECT_EQ(resources.payload().directories(), (QStringList{"ghostty/shell-integration", "terminfo"}));

    QFile::rename(resources.path("terminfo/78/xterm-ghostty"), resources.path("terminfo/78/renamed"));
    const QString renamed = stamp();
    EXPECT_NE(renamed, first);
    // This support folder is optional: directories() leaves it out until it is there, then names
    // it last.
    write(resources.path("shell-integration/tolva.sh"), "ours");
    EXPECT_EQ(resources.payload().directories().last(), "shell-integration");
    const QString withOurs = stamp();
    EXPECT_NE(withOurs, renamed);
    QFile daemon(resources.path("linux/x86_64/tolvad"));
    ASSERT_TRUE(daemon.open(QIODevice::Append));
    daemon.write("+");
    // Closing writes the buffered byte out; until then the stamp could still be taken from the old
    // daemon.
    daemon.close();
    EXPECT_NE(stamp(), withOurs);
    EXPECT_FALSE(resources.payload().version(RemotePlatform::linux, "aarch64"));
}

TEST(RemotePayload, PacksTheSupportFoldersUnderTheirNames) {
    Resources resources;
    Platform::FakeMainExecutor executor;
    auto future = resources.payload().archive(executor);
    // Work posted to the fake executor runs only when runPosted is called, so blocking on the
    // future here could wait for ever.
    while (!future.isFinished()) {
        executor.runPosted();
        std::this_thread::yield();
    }
    const auto archive = future.result();
    ASSERT_TRUE(archive) << archive.error().description().toStdString();
    QTemporaryDir unpacked;
    QFile stream(unpacked.filePath("support.tgz"));
    ASSERT_TRUE(stream.open(QIODevice::WriteOnly));
    stream.write(*archive);
    stream.close();
    const auto listed =
        Platform::ProcessRunner::run({"tar", {"-tzf", stream.fileName()}, {}, {}, {}, std::chrono::seconds(30)});
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->output.contains("ghostty/shell-integration/bash/ghostty.bash\n"));
    EXPECT_TRUE(listed->output.contains("terminfo/78/xterm-ghostty\n"));
    // The support archive leaves the daemon out, though it lies in the same resource folder.
    EXPECT_FALSE(listed->output.contains("linux/"));
}

TEST(RemotePayload, TheBuildCarriesTheDaemonAndTheTerminalDescriptions) {
    const RemotePayload built(TOLVA_BUILD_DIR "/share/tolva");
    EXPECT_TRUE(built.includesDaemon(RemotePlatform::linux,
                                     RemotePayload::architecture(QSysInfo::currentCpuArchitecture()).value()));
    // 78 and 67 are the hexadecimal codes of x and g, the first letters of the two names.
    for (const char* entry : {"terminfo/78/xterm-ghostty", "terminfo/67/ghostty"}) {
        QFile compiled(built.resources() + u'/' + QString::fromLatin1(entry));
        ASSERT_TRUE(compiled.open(QIODevice::ReadOnly)) << entry;
        // The compiled form of each description names it first.
        const QByteArray bytes = compiled.readAll();
        EXPECT_TRUE(bytes.contains(QFileInfo(entry).fileName().toLatin1() + "|")) << entry;
    }
}

TEST(OutputTail, KeepsTheNewestBytes) {
    OutputTail tail(16384);
    // 3615 + 2 + 16383 makes 20000 bytes in all, so the newest 16384 begin with the second byte of
    // é.
    tail.append(QByteArray(20000 - 16384 - 1, 'a'));
    tail.append("\xC3\xA9");  // é, cut in two by the limit
    tail.append(QByteArray(16383, 'b'));
    EXPECT_EQ(tail.bytes().size(), 16384);
    // That lone 0xA9 is no valid UTF-8 and decodes to one replacement character; the count of
    // bytes above is not affected.
    EXPECT_EQ(tail.text(), QChar(0xFFFD) + QString(16383, u'b'));
}
