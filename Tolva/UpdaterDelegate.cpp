/*
 * Turns the updater's callbacks into signals: a found update sends its name, and the user turning
 * to it or the session's end sends none, which withdraws the name.
 */
#include "Tolva/UpdaterDelegate.h"

QSet<QString> UpdaterDelegate::allowedChannels() const { return channel ? QSet<QString>{*channel} : QSet<QString>{}; }

void UpdaterDelegate::willPresentUpdate(const Platform::UpdateItem& item, bool shownInWindow) {
    // The updater's window already shows this one.
    if (shownInWindow) return;
    update(item.title.isEmpty() ? QStringLiteral("Tolva ") + item.displayVersion : item.title);
}

void UpdaterDelegate::userDidTurnToUpdate() { update(std::nullopt); }

void UpdaterDelegate::updateSessionDidEnd() { update(std::nullopt); }

void UpdaterDelegate::willRelaunch() { emit onRelaunch(); }

void UpdaterDelegate::update(std::optional<QString> text) { emit onUpdate(std::move(text)); }
