#pragma once

#include <QByteArray>

namespace Platform {

// Removes the item, and everything in it when it is a folder, whatever the names inside:
// Qt's own removal can't reach a name that isn't UTF-8. Links are removed, not followed.
void removeTree(const QByteArray& path);

}  // namespace Platform
