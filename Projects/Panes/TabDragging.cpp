/*
 * Starts tab drags and holds back the edits their drops ask for while a drag of ours is running.
 * start() counts itself in while QDrag::exec blocks, afterDrop() queues actions during that time,
 * and the last drag to end posts them to the event loop.
 */
#include "Projects/Panes/TabDragging.h"

#include <QCursor>
#include <QDrag>
#include <QList>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

namespace TabDragging {

namespace {

struct Pending {
    QPointer<QObject> context;
    std::function<void()> action;
};

// A count, not a flag: if drags overlap, the first to end leaves the queue alone.
int runningDrags = 0;
QList<Pending>& pendingDrops() {
    static QList<Pending> pending;
    return pending;
}

void post(Pending pending) {
    // A context that is already gone drops the action here; one that goes later is caught by the
    // check inside the queued call.
    if (!pending.context) return;
    QMetaObject::invokeMethod(
        pending.context,
        [context = pending.context, action = std::move(pending.action)] {
            if (context) action();
        },
        Qt::QueuedConnection);
}

}  // namespace

QMimeData* mimeData(const QUuid& tab) {
    auto* data = new QMimeData;
    data->setData(TabReference::dataType(), TabReference{tab}.encoded());
    return data;
}

bool offersTab(const QMimeData* data) { return data && data->hasFormat(TabReference::dataType()); }

std::optional<TabReference> reference(const QMimeData* data) {
    if (!offersTab(data)) return std::nullopt;
    return TabReference::decode(data->data(TabReference::dataType()));
}

void start(QWidget& source, const QUuid& tab) {
    auto* drag = new QDrag(&source);
    drag->setMimeData(mimeData(tab));
    drag->setPixmap(source.grab());
    drag->setHotSpot(source.mapFromGlobal(QCursor::pos()));
    ++runningDrags;
    drag->exec(Qt::MoveAction);
    if (--runningDrags > 0) return;
    // Swapping in an empty list first means no drop is posted twice.
    for (Pending& pending : std::exchange(pendingDrops(), {})) post(std::move(pending));
}

void afterDrop(QObject& context, std::function<void()> action) {
    Pending pending{&context, std::move(action)};
    if (runningDrags > 0)
        pendingDrops().append(std::move(pending));
    else
        post(std::move(pending));
}

}  // namespace TabDragging
