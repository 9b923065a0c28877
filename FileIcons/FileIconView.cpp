/*
 * Draws one icon from the shared theme, resolving its kind to an id at every paint and taking the
 * cached picture from FileIcons::image.
 */
#include "FileIcons/FileIconView.h"

#include "FileIcons/FileIcons.h"

#include <QPainter>

#include <cmath>

FileIconView::FileIconView(Kind kind, double size, QWidget* parent)
    : QWidget(parent), kind_(std::move(kind)), size_(size) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TranslucentBackground);
}

void FileIconView::setKind(Kind kind) {
    // An equal kind asks for no repaint.
    if (kind == kind_) return;
    kind_ = std::move(kind);
    update();
}

QString FileIconView::iconID() const {
    // Turns /a/b/main.rs into main.rs; text without a slash stays whole.
    const QString name = kind_.name.section(QLatin1Char('/'), -1);
    switch (kind_.type) {
    case Kind::Type::file: return FileIcons::iconID(name, FileIcons::shared());
    case Kind::Type::folder: return FileIcons::folderIconID(name, FileIcons::shared());
    case Kind::Type::plainFolder: break;
    }
    return FileIcons::shared().folder;
}

QSize FileIconView::sizeHint() const {
    // Rounds up so that a fractional size is not cut: 15.5 gives 16.
    const int side = int(std::ceil(size_));
    return {side, side};
}

void FileIconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    FileIcons::image(iconID()).paint(&painter, rect(), Qt::AlignCenter);
}
