#pragma once

#include <QIODevice>
#include <QString>

// Checks a tar stream a host sent before anything of it is unpacked: it must hold one top-level
// item of the asked name (a file, a link or a folder with its contents), and nothing that would
// land elsewhere or be more than files, folders and symbolic links.
namespace TarListing {

// Whether the stream is fit to unpack. Reads the device from its current position to the end
// of the archive.
bool isSafe(QIODevice& stream, const QString& name);

}  // namespace TarListing
