#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace Platform {

// Whether bytes begin as a gzip stream does.
bool isGzip(QByteArrayView data);
// The whole content of a gzip stream; none when it is damaged, cut or would pass `limit` bytes.
std::optional<QByteArray> gunzip(QByteArrayView data, qsizetype limit);

}  // namespace Platform
