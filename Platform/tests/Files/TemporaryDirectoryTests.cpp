/*
 * Checks where the user's temporary directory is placed, that only its owner can enter it, and
 * that a link in its place is refused.
 */
#include "Platform/Files/TemporaryDirectory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Looks at a link itself, not its target. The zeroed struct makes a missing path read as mode 0,
// which fails the comparison with 0700.
mode_t modeOf(const QString& path) {
    struct stat info{};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

TEST(UserTemporaryDirectory, IsOursAloneUnderTheRuntimeFolderElseTheCache) {
    QTemporaryDir runtime, home;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    EXPECT_EQ(Platform::userTemporaryDirectory(), runtime.path() + QStringLiteral("/tolva"));
    EXPECT_EQ(modeOf(runtime.path() + QStringLiteral("/tolva")), 0700u);

    // A folder left open to others is closed again.
    ::chmod(QFile::encodeName(runtime.path() + QStringLiteral("/tolva")).constData(), 0777);
    EXPECT_TRUE(Platform::userTemporaryDirectory());
    EXPECT_EQ(modeOf(runtime.path() + QStringLiteral("/tolva")), 0700u);

    // A link in its place is not followed.
    QDir(runtime.path() + QStringLiteral("/tolva")).removeRecursively();
    // The link leads to a folder that exists, so following it would succeed; the result has to be
    // nothing instead.
    QFile::link(home.path(), runtime.path() + QStringLiteral("/tolva"));
    EXPECT_EQ(Platform::userTemporaryDirectory(), std::nullopt);

    const QByteArray savedHome = qgetenv("HOME");
    // A relative runtime folder is passed over, and the cache below HOME is used.
    qputenv("XDG_RUNTIME_DIR", "relative/path");
    qputenv("HOME", home.path().toUtf8());
    EXPECT_EQ(Platform::userTemporaryDirectory(), home.path() + QStringLiteral("/.cache/tolva/tmp"));
    qputenv("HOME", savedHome);
    qunsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
