#pragma once

// What may stand where a program keeps a file of its own and must be read as none: a FIFO,
// a link to one, and a regular file one byte past the reader's bound. A link to a device
// would do as well as a link to a FIFO, but a write through the link after the read would
// replace the device itself for a test run as root.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace Testing {

struct FileInThePlace {
    const char* what;
    std::function<void(const QString& path)> make;
};

inline std::vector<FileInThePlace> filesThatAreNoneOfOurs(qint64 bound) {
    const auto fifo = [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); };
    return {
        {"a FIFO", fifo},
        {"a link to a FIFO",
         [fifo](const QString& path) {
             fifo(path + ".fifo");
             ASSERT_EQ(::symlink(QFile::encodeName(path + ".fifo").constData(), QFile::encodeName(path).constData()),
                       0);
         }},
        {"a file past the bound",
         [bound](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_TRUE(file.resize(bound + 1));
         }},
    };
}

}  // namespace Testing
