/*
 * Offers widget events to registered handlers through one filter on the application. Each monitor
 * shares its entry with the filter's list; handlers run in the order their monitors were made, and
 * the first to answer true ends the walk.
 */
#include "Platform/Desktop/LocalEventMonitor.h"

#include <QCoreApplication>

#include <vector>

namespace Platform {

struct LocalEventMonitor::Entry {
    QList<QEvent::Type> types;
    Handler handler;
    bool isRemoved = false;
};

namespace {

class MonitorFilter final : public QObject {
public:
    // The application object must exist before the first monitor is made, as it becomes the
    // filter's parent.
    static MonitorFilter& shared() {
        static MonitorFilter* filter = [] {
            auto* made = new MonitorFilter(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(made);
            return made;
        }();
        return *filter;
    }

    void add(std::shared_ptr<LocalEventMonitor::Entry> entry) { entries_.push_back(std::move(entry)); }
    void remove(const LocalEventMonitor::Entry* entry) {
        std::erase_if(entries_, [entry](const auto& each) { return each.get() == entry; });
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (!receiver->isWidgetType()) return false;
        // Every event passes here: only the few of a watched type cost more than a scan.
        std::vector<std::shared_ptr<LocalEventMonitor::Entry>> watching;
        // The copied pointers keep a handler alive while it runs, even when it destroys its own
        // monitor.
        for (const auto& entry : entries_)
            if (entry->types.contains(event->type())) watching.push_back(entry);
        // A handler may add or remove monitors; the ones removed meanwhile are skipped.
        for (const auto& entry : watching)
            if (!entry->isRemoved && entry->handler(*receiver, *event)) return true;
        return false;
    }

private:
    using QObject::QObject;
    std::vector<std::shared_ptr<LocalEventMonitor::Entry>> entries_;
};

}  // namespace

LocalEventMonitor::LocalEventMonitor(QList<QEvent::Type> types, Handler handler)
    : entry_(std::make_shared<Entry>(Entry{std::move(types), std::move(handler)})) {
    MonitorFilter::shared().add(entry_);
}

LocalEventMonitor::~LocalEventMonitor() {
    // A walk already under way holds its own copy of the list, so only this flag stops it from
    // calling the handler; taking the entry out serves later events.
    entry_->isRemoved = true;
    MonitorFilter::shared().remove(entry_.get());
}

}  // namespace Platform
