#pragma once

#include <QString>

#include <expected>

namespace Platform::SoftwareUpdate {

// Whether the install root can be replaced: it and the folder holding it are writable.
bool canReplace(const QString& installRoot);

// Replaces the install root with the tree a package holds: the package is unpacked in a
// new folder beside the root, which must then hold `program` (a path below the root) as an
// executable file, and the two folders are swapped in one step. The old tree is removed
// afterwards. On any failure before the swap the root is left as it was.
std::expected<void, QString> installPackage(const QString& package, const QString& installRoot, const QString& program);

}  // namespace Platform::SoftwareUpdate
