#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

// The PNG bytes of a picture of one colour, as another program would hand them over.
inline QByteArray pngBytes(QSize size, QColor color = Qt::red, QImage::Format format = QImage::Format_ARGB32) {
    QImage image(size, format);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
