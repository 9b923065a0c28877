#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

// Pictures from files the user did not make: an SVG is drawn only from what it carries
// itself, never from a file or address it names, and nothing is read but the bytes given.
namespace PictureData {

// An SVG (plain, UTF-16 or compressed) as UTF-8 text written anew from its parsed elements; none
// when it names a file or address to load rather than carrying its pictures itself.
std::optional<QByteArray> selfContainedSvg(const QByteArray& data);
// Whether bytes are SVG, whatever the file's name (picture readers decode it as such).
bool isSvgData(const QByteArray& data);
// The picture the bytes hold, turned as their orientation says; an SVG at its own size, within
// `largestSide`. Null when unreadable or when an SVG names outside files. Any thread.
QImage decode(const QByteArray& data);
// The same read straight at a size within `side` on each side, never enlarged: a thumbnail that
// costs no more than its pixels.
QImage decodeWithin(const QByteArray& data, int side);
// The size `decode` gives, read without decoding the pixels; empty for bytes that are no picture
// or whose format does not tell the size before decoding.
QSize naturalSize(const QByteArray& data);

constexpr int largestSide = 4096;

}  // namespace PictureData
