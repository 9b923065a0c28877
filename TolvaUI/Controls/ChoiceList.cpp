/*
 * Narrows a QListView to picking one row. canChoose() is the one test that clicks, the pointer,
 * the keys and focus go through, and nearestChoice() finds a row that passes it when a move lands
 * on one that doesn't.
 */
#include "TolvaUI/Controls/ChoiceList.h"

#include <QKeyEvent>

ChoiceList::ChoiceList(int inset, QWidget* parent) : QListView(parent) {
    setViewportMargins(inset, inset, inset, inset);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The current row is the one marked; nothing is ever selected.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (canChoose(index)) emit chosen(index);
    });
    connect(this, &QAbstractItemView::entered, this, [this](const QModelIndex& index) {
        if (followsPointer_ && canChoose(index)) setCurrentIndex(index);
    });
}

// Qt reports entered rows on plain movement only with mouse tracking on. The flag is still needed,
// as moves with a button held arrive without tracking.
void ChoiceList::setCurrentFollowsPointer(bool follows) {
    followsPointer_ = follows;
    setMouseTracking(follows);
}

QModelIndex ChoiceList::firstChoice() const { return nearestChoice(0, 1); }

bool ChoiceList::canChoose(const QModelIndex& index) const {
    return index.isValid() && !isRowHidden(index.row()) && index.flags().testFlag(Qt::ItemIsEnabled);
}

// `step` must not be 0. With a title at row 0 and choices at 1 and 2, starting at 0 gives row 1
// going down and nothing going up.
QModelIndex ChoiceList::nearestChoice(int row, int step) const {
    if (!model()) return {};
    for (const int rows = model()->rowCount(rootIndex()); row >= 0 && row < rows; row += step)
        if (const QModelIndex index = model()->index(row, modelColumn(), rootIndex()); canChoose(index)) return index;
    return {};
}

QModelIndex ChoiceList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex next = QListView::moveCursor(action, modifiers);
    if (!next.isValid() || canChoose(next)) return next;
    // Home, End and the page keys may land on a title: the nearest choice on the way the key
    // goes, else the nearest one back.
    const bool onwards = action == MoveHome || action == MovePageDown || action == MoveDown || action == MoveNext;
    QModelIndex found = nearestChoice(next.row(), onwards ? 1 : -1);
    if (!found.isValid()) found = nearestChoice(next.row(), onwards ? -1 : 1);
    return found.isValid() ? found : currentIndex();
}

void ChoiceList::keyPressEvent(QKeyEvent* event) {
    const bool choosing = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Return on a row that can't be chosen is left to QListView.
    if (choosing && canChoose(currentIndex())) {
        emit chosen(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

void ChoiceList::focusInEvent(QFocusEvent* event) {
    // Reached by the keys, the list offers its first choice at once.
    if (event->reason() != Qt::MouseFocusReason && !canChoose(currentIndex()))
        if (const QModelIndex first = firstChoice(); first.isValid()) setCurrentIndex(first);
    QListView::focusInEvent(event);
}
