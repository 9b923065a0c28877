/*
 * Watches a window's linked sessions and prunes the model when the listed sessions or Macs differ
 * from the last snapshot. It also shows a start failure as an alert, with one shared pointer
 * keeping a second window from showing it too.
 */
#include "Tolva/LinkedSessionsUpkeep.h"

#include "TolvaUI/Controls/AlertPresenter.h"

namespace {

// The upkeep whose window shows the failure now, if any.
QPointer<LinkedSessionsUpkeep>& presenting() {
    // Held weakly, so a window destroyed during its alert frees the place for another.
    static QPointer<LinkedSessionsUpkeep> upkeep;
    return upkeep;
}

}  // namespace

LinkedSessionsUpkeep::LinkedSessionsUpkeep(WindowLinkedSessions& linked, QWidget& window)
    : QObject(&window), linked_(linked), window_(window), sessions_(linked.sessionIDsByMac()), macs_(linked.macIDs()) {
    connect(&linked_, &WindowLinkedSessions::sectionsChanged, this, &LinkedSessionsUpkeep::follow);
    connect(&linked_, &WindowLinkedSessions::failureChanged, this, &LinkedSessionsUpkeep::presentFailure);
}

QString LinkedSessionsUpkeep::failureTitle() { return tr("Couldn't Start It"); }

void LinkedSessionsUpkeep::follow() {
    QHash<QUuid, QSet<QUuid>> sessions = linked_.sessionIDsByMac();
    QList<QUuid> macs = linked_.macIDs();
    // sectionsChanged also comes for changes such as activities, which leave nothing to drop.
    if (sessions == sessions_ && macs == macs_) return;
    sessions_ = std::move(sessions);
    macs_ = std::move(macs);
    linked_.prune();
}

void LinkedSessionsUpkeep::presentFailure() {
    const std::optional<QString>& failure = linked_.failure();
    // A hidden window leaves the failure in place, so a later call can still show it.
    if (!failure || presenting() || !window_.isVisible()) return;
    presenting() = this;
    AlertPresenter::current().present(window_.window(),
                                      Alert{failureTitle(), *failure, {{tr("OK"), AlertButton::Role::plain}}},
                                      [self = QPointer(this), linked = QPointer(&linked_)](const AlertAnswer&) {
                                          if (presenting() == self) presenting() = nullptr;
                                          // The model may be gone by the time the alert is
                                          // answered.
                                          if (linked) linked->clearFailure();
                                      });
}
