#pragma once

#include <QString>

#include <expected>

namespace Platform::SoftwareUpdate {

// Unpacks a gzip-compressed tar archive into the folder `destination`, which must exist
// and be empty. Only folders and regular files are taken; an entry that would land
// outside the folder (a ".." step, an absolute name) or that is a link, a device or
// anything else fails the whole archive. On failure the folder may hold part of it.
std::expected<void, QString> unpackArchive(const QString& archivePath, const QString& destination);

}  // namespace Platform::SoftwareUpdate
