/*
 * Unpacks gzip data with zlib, one chunk at a time, so that the size limit is checked as the
 * output grows and not after it is all in memory.
 */
#include "Platform/Files/Gzip.h"

#include <zlib.h>

#include <climits>

namespace Platform {

bool isGzip(QByteArrayView data) { return data.startsWith("\x1f\x8b"); }

std::optional<QByteArray> gunzip(QByteArrayView data, qsizetype limit) {
    // zlib counts its input in a 32-bit field, which a longer size would not fit.
    if (data.size() > INT_MAX) return std::nullopt;
    z_stream stream{};
    // 16 added to the window bits reads the gzip wrapper rather than zlib's own.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    QByteArray output;
    char chunk[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        const qsizetype made = qsizetype(sizeof chunk) - stream.avail_out;
        // With a limit of 20000, a first full chunk of 16384 is kept and a second, making 32768,
        // ends the loop.
        if (output.size() + made > limit)
            status = Z_BUF_ERROR;
        else
            output.append(chunk, made);
        if (status == Z_OK && made == 0 && stream.avail_in == 0) status = Z_BUF_ERROR;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) return std::nullopt;
    return output;
}

}  // namespace Platform
