#pragma once

#include <QString>

#include <optional>

namespace Platform {

// The XDG base folders: $XDG_DATA_HOME or $XDG_CONFIG_HOME when it is an absolute path, else
// ~/.local/share or ~/.config. A relative value is invalid and must be ignored.
QString dataHome();
QString configHome();
// The folder a base folder's variable holds, by that rule: none for a relative one.
std::optional<QString> xdgFolder(const QString& value);

// Where applications keep their own files: the data home. Each application adds its bundle
// identifier.
QString applicationSupportDirectory();

}  // namespace Platform
