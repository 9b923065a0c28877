#pragma once

#include <QString>
#include <QUrl>

// The product web site's pages the application links to, fixed for the run.
namespace TolvaLinks {

// The build's site address.
const QUrl& site();
const QUrl& privacy();
const QUrl& terms();

// `base` with `path` appended as further segments, one "/" between them.
QUrl appending(const QUrl& base, const QString& path);

}  // namespace TolvaLinks
