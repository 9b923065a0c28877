/*
 * Keeps a program file's digest in a nested optional: the outer layer tells whether the file was
 * tried, the inner one whether reading it worked.
 */
#include "Terminal/Daemon/CachedBuild.h"

#include <QCryptographicHash>
#include <QFile>

std::optional<QString> CachedBuild::value() {
    std::lock_guard lock(mutex_);
    if (!cached_) {
        QFile file(program_);
        QCryptographicHash digest(QCryptographicHash::Sha256);
        if (file.open(QIODevice::ReadOnly) && digest.addData(&file))
            cached_ = QString::fromLatin1(digest.result().toHex());
        else
            cached_ = std::optional<QString>();
    }
    return *cached_;
}
