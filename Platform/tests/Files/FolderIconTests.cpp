/*
 * Stores custom icon values on temporary folders through gvfs and checks which of them are read
 * back as a local file. A file address and a plain path both give the picture's path; a web
 * address, a file on another host, a folder with no icon set and a missing folder give nothing.
 */
#include "Platform/Files/FolderIcon.h"

#include "Platform/tests/FolderMetadata.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

TEST(FolderIcon, TheFileManagersCustomIconIsReadWhenItNamesALocalFile) {
    FolderMetadata metadata;
    if (metadata.unavailable()) GTEST_SKIP() << metadata.unavailable()->toStdString();
    QTemporaryDir dir;
    // The space makes the address differ from the path (my%20pictures), so reading it has to
    // decode. The picture is never created.
    const QString picture = dir.filePath(QStringLiteral("my pictures/logo.png"));
    const struct {
        const char* folder;
        QString stored;  // empty: nothing set
        std::optional<QString> read;
    } cases[] = {
        {"address", QUrl::fromLocalFile(picture).toString(QUrl::FullyEncoded), picture},
        {"path", picture, picture},
        {"web", QStringLiteral("https://example.org/logo.png"), std::nullopt},
        {"other host", QStringLiteral("file://elsewhere/logo.png"), std::nullopt},
        {"plain", QString(), std::nullopt},
    };
    for (const auto& c : cases) {
        const QString folder = dir.filePath(QString::fromUtf8(c.folder));
        ASSERT_TRUE(QDir().mkpath(folder));
        if (c.stored.isEmpty()) continue;
        if (const auto failure = metadata.setCustomIcon(folder, c.stored))
            GTEST_SKIP() << "gvfs cannot keep metadata here: " << failure->toStdString();
    }
    // Reading starts once every value is stored, so a failure to store skips the test before any
    // check.
    for (const auto& c : cases)
        EXPECT_EQ(Platform::folderCustomIconFile(dir.filePath(QString::fromUtf8(c.folder))), c.read) << c.folder;
    EXPECT_EQ(Platform::folderCustomIconFile(dir.filePath(QStringLiteral("missing"))), std::nullopt);
}
