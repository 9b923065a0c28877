#pragma once

#include <QString>

#include <mutex>
#include <optional>

// The build identity of a daemon executable: the lower-case hexadecimal SHA-256 of the
// file, read once per instance (an unreadable file is remembered as absent too).
class CachedBuild {
public:
    explicit CachedBuild(QString program) : program_(std::move(program)) {}

    // Any thread; concurrent callers wait for the one computation.
    std::optional<QString> value();

private:
    const QString program_;
    std::mutex mutex_;
    std::optional<std::optional<QString>> cached_;
};
