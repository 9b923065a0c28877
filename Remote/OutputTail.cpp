#include "Remote/OutputTail.h"

#include <cerrno>
#include <unistd.h>

void OutputTail::append(QByteArrayView bytes) {
    std::lock_guard lock(mutex_);
    data_.append(bytes);
    if (data_.size() > limit_) data_ = data_.right(limit_);
}

QByteArray OutputTail::bytes() const {
    std::lock_guard lock(mutex_);
    return data_;
}

QString OutputTail::text() const { return QString::fromUtf8(bytes()); }

void OutputTail::collect(int descriptor) {
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count > 0)
            append(QByteArrayView(buffer, count));
        else if (count < 0 && errno == EINTR)
            continue;
        else
            return;
    }
}
