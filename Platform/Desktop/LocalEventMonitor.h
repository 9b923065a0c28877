#pragma once

#include <QEvent>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

namespace Platform {

// A watcher of the events of some types that the application delivers to its widgets,
// before the widgets see them. Every monitor shares one application event filter. The
// handler answers whether it consumed the event; a consumed event goes no further. The
// monitor is removed when this object goes, also from inside a handler.
class LocalEventMonitor {
public:
    using Handler = std::function<bool(QObject& receiver, QEvent& event)>;

    LocalEventMonitor(QList<QEvent::Type> types, Handler handler);
    ~LocalEventMonitor();
    LocalEventMonitor(const LocalEventMonitor&) = delete;
    LocalEventMonitor& operator=(const LocalEventMonitor&) = delete;

    struct Entry;

private:
    std::shared_ptr<Entry> entry_;
};

}  // namespace Platform
