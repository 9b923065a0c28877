#pragma once

#include <QString>

#include <optional>

namespace Platform {

// Makes the folder, with missing parents; true when it is then a folder of this user alone:
// no link, owned by us, mode 0700 (set when it had another).
bool makePrivateFolder(const QString& path);

// The user's own temporary folder, mode 0700: $XDG_RUNTIME_DIR/tolva when the runtime
// folder is set and absolute, else ~/.cache/tolva/tmp. Created when missing; none when it
// cannot be made ours alone (another owner, or a link in its place).
std::optional<QString> userTemporaryDirectory();

}  // namespace Platform
