#include "Files/GitLog/LazyRowStack.h"

#include <QPaintEvent>

#include <algorithm>

LazyRowStack::LazyRowStack(int count, int rowHeight, Make make, QWidget* parent)
    : QWidget(parent), rowHeight_(rowHeight), make_(std::move(make)), rows_(std::size_t(std::max(count, 0)), nullptr) {
    setFixedHeight(int(rows_.size()) * rowHeight_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int LazyRowStack::builtCount() const {
    return int(std::count_if(rows_.cbegin(), rows_.cend(), [](const QWidget* row) { return row != nullptr; }));
}

void LazyRowStack::paintEvent(QPaintEvent* event) {
    // Only the part in view is painted: the rows there are wanted. They are built after the
    // paint, as a widget made while its parent paints is not painted with it.
    const int first = std::max(0, event->rect().top() / rowHeight_);
    const int last = std::min(int(rows_.size()) - 1, event->rect().bottom() / rowHeight_);
    bool missing = false;
    for (int index = first; index <= last; ++index) missing = missing || !rows_[std::size_t(index)];
    if (!missing) return;
    const bool queued = wantedFirst_ <= wantedLast_;
    wantedFirst_ = queued ? std::min(wantedFirst_, first) : first;
    wantedLast_ = queued ? std::max(wantedLast_, last) : last;
    if (!queued) QMetaObject::invokeMethod(this, &LazyRowStack::buildWanted, Qt::QueuedConnection);
}

void LazyRowStack::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (QWidget* row : rows_)
        if (row) row->resize(width(), rowHeight_);
}

void LazyRowStack::buildWanted() {
    // What lies more than a screen above or below the part in view goes.
    const QRect shown = visibleRegion().boundingRect();
    const int screen = std::max(shown.height(), rowHeight_);
    const int keptFirst = (shown.top() - screen) / rowHeight_, keptLast = (shown.bottom() + screen) / rowHeight_;
    for (int index = 0; index < int(rows_.size()); ++index) {
        QWidget*& row = rows_[std::size_t(index)];
        if (!row || (index >= keptFirst && index <= keptLast) || (index >= wantedFirst_ && index <= wantedLast_))
            continue;
        row->hide();
        row->deleteLater();
        row = nullptr;
    }
    for (int index = wantedFirst_; index <= wantedLast_; ++index) {
        QWidget*& row = rows_[std::size_t(index)];
        if (row) continue;
        row = make_(index, this);
        row->setGeometry(0, index * rowHeight_, width(), rowHeight_);
        row->show();
    }
    wantedFirst_ = 0;
    wantedLast_ = -1;
}
