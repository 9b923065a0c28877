/*
 * Finds the tree views in the decorated widget's window and turns off focus for those that overlap
 * it. Events of the widget drive the passes: showing or reparenting schedules one for the next
 * turn of the event loop, while moves, resizes and layout requests run one at once.
 */
#include "TolvaUI/Controls/OutlineFocusRefuser.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

namespace {

// Depth first, in child order; the walk does not look inside a tree view it found.
void collect(QWidget& widget, QList<QTreeView*>& found) {
    for (QObject* child : widget.children()) {
        auto* view = qobject_cast<QWidget*>(child);
        if (!view) continue;
        if (auto* tree = qobject_cast<QTreeView*>(view))
            found.append(tree);
        else
            collect(*view, found);
    }
}

// Window coordinates make widgets from different branches of the window comparable.
QRect inWindow(const QWidget& widget) { return QRect(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size()); }

}  // namespace

OutlineFocusRefuser::OutlineFocusRefuser(QWidget& decorated) : QObject(&decorated), decorated_(decorated) {
    decorated_.installEventFilter(this);
}

void OutlineFocusRefuser::refuse() {
    QWidget* window = decorated_.window();
    // A widget that is its own window has no surrounding tree views to look for yet.
    if (!window || window == &decorated_) return;
    const QRect probe = inWindow(decorated_);
    QList<QTreeView*> trees;
    if (auto* tree = qobject_cast<QTreeView*>(window))
        trees.append(tree);
    else
        collect(*window, trees);
    for (QTreeView* tree : trees) {
        // Trees already refused are skipped, which keeps the repeated passes cheap.
        if (tree->focusPolicy() == Qt::NoFocus) continue;
        if (!inWindow(*tree).intersects(probe)) continue;
        tree->setFocusPolicy(Qt::NoFocus);
        // Changing the policy does not take away focus the tree already has.
        if (tree->hasFocus()) tree->clearFocus();
    }
}

bool OutlineFocusRefuser::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &decorated_) return false;
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
        // Once the window's tree is in place; nothing when the widget is gone by then.
        QTimer::singleShot(0, this, &OutlineFocusRefuser::refuse);
        break;
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::LayoutRequest: refuse(); break;
    default: break;
    }
    return false;
}
