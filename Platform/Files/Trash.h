#pragma once

#include <QString>

#include <expected>

namespace Platform {

struct TrashFailure {
    int code = 0;          // errno's value
    bool hasTrash = true;  // false: no trash folder could be found or made
};

// Moves the item into the trash of its disk (a top folder's ".Trash/<uid>" or ".Trash-<uid>"),
// or into the home trash, beside an info file that lets a file manager put it back. Names go
// by their bytes, so a name that is not UTF-8 is trashed and restored as it was.
std::expected<void, TrashFailure> moveToTrash(const QString& path);

}  // namespace Platform
