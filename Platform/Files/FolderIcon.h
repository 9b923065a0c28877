#pragma once

#include <QString>

#include <optional>

namespace Platform {

// The picture the desktop's file manager shows as a folder's own icon (its GIO metadata
// "metadata::custom-icon"), when that names a local file: the file's path. None when the
// folder has none, names something that is not a local file, or no gvfs metadata service
// answers (metadata lives there, not in the folder).
std::optional<QString> folderCustomIconFile(const QString& folder);

}  // namespace Platform
