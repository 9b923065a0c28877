#pragma once

// Whole reads and writes of files and descriptors; the state files are private to the owner
// because they hold descriptors, keys and session records.

#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/fd.h"

namespace protocol {

// A file of mode 0600 written piece by piece to "<path>.tmp", made afresh whatever a stale
// one was (its mode, a link in its place), and renamed over `path` once it is whole.
class PrivateFile {
public:
    static base::Result<PrivateFile> create(std::string path);
    base::Result<> write(std::string_view bytes);
    // Flushes it to the disk first when `sync`, closes it and puts it in place.
    base::Result<> commit(bool sync);
    // A file that was not committed is removed.
    ~PrivateFile();
    PrivateFile(PrivateFile&& other) noexcept : path_(std::exchange(other.path_, {})), file_(std::move(other.file_)) {}
    PrivateFile& operator=(PrivateFile&&) = delete;

private:
    explicit PrivateFile(std::string path, base::Fd file) : path_(std::move(path)), file_(std::move(file)) {}
    std::string path_;
    base::Fd file_;
};

// Replaces `path` by a file of mode 0600 holding `bytes`, flushed to the disk first when
// `sync`: written to "<path>.tmp", made afresh whatever a stale one was (its mode, a link in
// its place), and renamed over `path`. Errors are the system's, unchanged.
base::Result<> replace_private_file(const std::string& path, std::string_view bytes, bool sync);

// Writes all of `bytes`, continuing short writes and retrying interrupted ones.
base::Result<> write_all(int fd, std::string_view bytes);

// The whole content of a file.
base::Result<std::string> read_whole_file(const std::string& path);

// The whole content of a state file: never read through a link, and only a regular file of
// this user, so that nobody else's file can stand in for it.
base::Result<std::string> read_own_file(const std::string& path);

}  // namespace protocol
