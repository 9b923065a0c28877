/*
 * Lays items out in rows that wrap. One routine, arrange, breaks the rows both for measuring and
 * for placing, so the height reported for a width is the one the placed rows take. Empty items,
 * such as those of hidden widgets, get no room and no spacing. The size hint assumes a single row
 * instead, and the minimum size asks for no width beyond the margins.
 */
#include "TolvaUI/Controls/FlowLayout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(int spacing, QWidget* parent) : QLayout(parent) {
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items but not the widgets they wrap; takeAt returns null once the list is
// empty, which ends the loop.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

void FlowLayout::insertWidget(int index, QWidget* widget) {
    addChildWidget(widget);
    // A negative index goes to the front.
    items_.insert(std::clamp(index, 0, int(items_.size())), new QWidgetItem(widget));
    invalidate();
}

int FlowLayout::indexOf(const QWidget* widget) const {
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i]->widget() == widget) return i;
    return -1;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
    // Any width will do: an item wider than a row is squeezed to it, so no item's minimum
    // holds the row's owner wider than its place.
    int height = 0;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty()) height = std::max(height, item->minimumSize().height());
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

QSize FlowLayout::sizeHint() const {
    // One row of every item.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        if (width > 0) width += spacing();
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int rowWidth = std::max(area.width(), 0);
    struct Placed {
        QLayoutItem* item;
        int width;
    };
    // A row is collected before it is placed, since centring an item needs the height of the whole
    // row.
    QList<Placed> row;
    int y = area.y();
    int used = 0;
    const auto finishRow = [&] {
        int height = 0;
        for (const Placed& placed : row) height = std::max(height, placed.item->sizeHint().height());
        int x = area.x();
        for (const Placed& placed : row) {
            const int itemHeight = std::min(placed.item->sizeHint().height(), height);
            if (place) placed.item->setGeometry(QRect(x, y + (height - itemHeight) / 2, placed.width, itemHeight));
            x += placed.width + spacing();
        }
        if (!row.isEmpty()) y += height + spacing();
        row.clear();
        used = 0;
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const int width =
            std::clamp(item->sizeHint().width(), item->minimumSize().width(), item->maximumSize().width());
        const int fitted = std::min(width, rowWidth);
        // With a row width of 100 and spacing 8, items of 40 and 50 use 98; a third of 30 would
        // need 136, so the row is finished and the item starts the next one.
        const int needed = row.isEmpty() ? fitted : used + spacing() + fitted;
        if (!row.isEmpty() && needed > rowWidth) finishRow();
        used = row.isEmpty() ? fitted : used + spacing() + fitted;
        row.append({item, fitted});
    }
    finishRow();
    // Each finished row adds a spacing below it: two rows of 20 with spacing 6 leave y 52 below
    // the top, so the height is 46. Without rows this would be negative, hence the clamp.
    const int height = std::max(y - spacing() - area.y(), 0);
    const QMargins margins = contentsMargins();
    return height + margins.top() + margins.bottom();
}
