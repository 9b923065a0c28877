#pragma once

// Whole reads and writes of descriptors; the state files are private to the owner because
// they hold descriptors and keys.

#include <string>
#include <string_view>

#include "base/error.h"

namespace protocol {

// Opens `path` for writing, close-on-exec: created with permission bits 0600, or truncated
// keeping its permissions. Errors are the system's, unchanged.
server::Result<int> open_private_file(const std::string& path);

// Writes all of `bytes`, continuing short writes and retrying interrupted ones.
server::Result<> write_all(int fd, std::string_view bytes);

// Writes all of `bytes`, flushes them to the disk when `sync`, and closes `fd` in any case.
server::Result<> write_and_close(int fd, std::string_view bytes, bool sync);

// The whole content of a file.
server::Result<std::string> read_whole_file(const std::string& path);

}  // namespace protocol
