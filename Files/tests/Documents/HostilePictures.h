#pragma once

// A folder of files named like pictures that must neither block a reader nor draw another
// file: a FIFO, a link to it, SVGs whose image names the FIFO or a picture beside them, and
// one plain SVG that draws.

#include "TestSupport/WatchedFifo.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

struct HostilePictures {
    QTemporaryDir folder;
    Testing::WatchedFifo pipe{folder.filePath("pipe.png")};

    // Named for what they show: all but "drawn.svg" show nothing.
    static QStringList refused() {
        return {"pipe.png", "link.png", "pipe-image.svg", "red-image.svg", "red-xlink.svg"};
    }

    HostilePictures() {
        EXPECT_TRUE(pipe.isMade());
        QImage red(10, 10, QImage::Format_RGB32);
        red.fill(Qt::red);
        EXPECT_TRUE(red.save(path("red.png")));
        EXPECT_TRUE(QFile::link(path("pipe.png"), path("link.png")));
        write("pipe-image.svg", svgShowing(path("pipe.png"), "href"));
        write("red-image.svg", svgShowing(path("red.png"), "href"));
        write("red-xlink.svg", svgShowing(path("red.png"), "xlink:href"));
        write("drawn.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                           "<rect width=\"10\" height=\"10\" fill=\"blue\"/></svg>");
    }

    QString path(const QString& name) const { return folder.filePath(name); }

    void write(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private:
    static QByteArray svgShowing(const QString& picture, const char* attribute) {
        return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                              "width=\"10\" height=\"10\"><image %1=\"%2\" width=\"10\" height=\"10\"/></svg>")
            .arg(QLatin1String(attribute), picture)
            .toUtf8();
    }
};
