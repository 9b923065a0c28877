#pragma once

#include <QFile>
#include <QString>

namespace Platform {

// Opens a regular file for reading, by its name's bytes. Anything else (a FIFO, a device, a
// folder), also behind a link, is refused: the kind is checked on what was opened, and opening
// never blocks, so a hostile path can neither hold up the caller nor hand out endless bytes.
bool openRegularFile(QFile& file, const QString& path);

}  // namespace Platform
