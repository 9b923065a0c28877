#pragma once

#include <QString>

#include <optional>

namespace Platform {

// The user's own temporary folder, mode 0700: $XDG_RUNTIME_DIR/tolva when the runtime
// folder is set and absolute, else ~/.cache/tolva/tmp. Created when missing; none when it
// cannot be made ours alone (another owner, or a link in its place).
std::optional<QString> userTemporaryDirectory();

}  // namespace Platform
