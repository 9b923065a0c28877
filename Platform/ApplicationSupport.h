#pragma once

#include <QString>

namespace Platform {

// Where applications keep their own files: $XDG_DATA_HOME when it is an absolute
// path, else ~/.local/share. Each application adds its bundle identifier.
QString applicationSupportDirectory();

}  // namespace Platform
