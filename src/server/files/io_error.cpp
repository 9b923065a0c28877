#include "server/files/io_error.h"

#include <cerrno>

#include "base/error.h"

namespace server::files {

IoError IoError::os(int number) { return {number, os_error_text(number)}; }

IoError IoError::with_text(int number, std::string text) { return {number, std::move(text)}; }

IoError IoError::last() { return os(errno); }

Failure io_error_code(const IoError& error) {
    switch (error.number) {
    case ENOENT: return {"not-found", std::nullopt};
    case EEXIST: return {"exists", std::nullopt};
    case EACCES:
    case EPERM: return {"unreadable", error.text};
    default: return {"failed", error.text};
    }
}

}  // namespace server::files
