/*
 * Puts files on disk and runs git for the artwork tests, which add files to a Repository and then
 * commit them. Its checks are fatal only to the helper they stand in: the calling test goes on
 * after a failure.
 */
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

inline bool put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A short write counts as a failure too.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline void git(const QString& folder, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start("git", arguments);
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// A repository whose files are all committed.
struct Repository {
    QTemporaryDir dir;
    QString root() const { return dir.path(); }
    void add(const QString& path, const QByteArray& bytes) { ASSERT_TRUE(put(dir.filePath(path), bytes)); }
    void commit() {
        git(root(), {"init", "-q"});
        git(root(), {"add", "-A"});
        // Name and address are given here so that the commit works on a machine without a git
        // identity.
        git(root(), {"-c", "user.name=T", "-c", "user.email=t@t", "commit", "-qm", "files"});
    }
};

}  // namespace
