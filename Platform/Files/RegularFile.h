#pragma once

#include "base/fd.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <expected>

namespace Platform {

// The application's side of the one opening of a file from outside (`base/fd.h`), by the
// name's bytes: for reading, never blocking, and only a regular file, the kind checked on what
// was opened, so a FIFO, a device or a folder (also behind a link) can neither hold up the
// caller nor hand out endless bytes. With `base::Links::refused` a link at the name is refused.
bool openRegularFile(QFile& file, const QString& path, base::Links links = base::Links::follow);

// The contents of such a file, read whole within the bound; the error is the errno value
// (EFBIG for a file longer than a refusing bound).
std::expected<QByteArray, int> readRegularFile(const QString& path, const base::ReadBound& bound);

}  // namespace Platform
