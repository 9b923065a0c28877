/*
 * Gives file store tests a temporary folder with helpers that name, read and plant files in it.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A temporary application-support folder for the file stores' tests.
class StoreFolder : public ::testing::Test {
protected:
    QTemporaryDir dir;

    // Only builds the path: "support" does not exist until something such as install() makes it.
    QString file(const char* name) const { return dir.filePath(QStringLiteral("support/") + QLatin1String(name)); }

    // A file that can't be opened and an empty one both give empty bytes.
    static QByteArray contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QByteArray testData(const char* name) {
        return contents(QStringLiteral(TOLVA_TEST_DATA "/") + QLatin1String(name));
    }

    // A failed ASSERT leaves only this helper; the calling test runs on.
    void install(const QString& path, const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
};
