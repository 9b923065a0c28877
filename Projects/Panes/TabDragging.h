#pragma once

#include "Projects/Panes/TabReference.h"

#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

class QMimeData;
class QWidget;

// Tabs picked up and dropped: the drag data names the tab, and the edit a drop asks for
// waits until our own drag has ended, since moving a tab may delete the widget that is
// still running the drag.
namespace TabDragging {

// {"id":"<UUID>"} under this application's tab-reference type.
QMimeData* mimeData(const QUuid& tab);
// Whether the data offers a tab at all; anything else is refused without a look inside.
bool offersTab(const QMimeData* data);
// The tab the data names; none for bytes that are not a tab reference.
std::optional<TabReference> reference(const QMimeData* data);

// Drags the tab from the widget, returning once the drag has ended.
void start(QWidget& source, const QUuid& tab);
// Runs the action on the main thread after our drag (if one is running) has ended, unless
// the context has gone by then.
void afterDrop(QObject& context, std::function<void()> action);

}  // namespace TabDragging
