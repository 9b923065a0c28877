/*
 * Queues copies of key events and later replays them through QApplication::sendEvent, to a plain
 * widget or to a text view whose caret is put where each key was typed. Both deliveries take the
 * queue out first, so a key kept by a handler meanwhile waits for the next delivery.
 */
#include "Files/Editor/HeldKeys.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>

bool HeldKeys::keep(const QKeyEvent& key) {
    // Shift is not among these, so capitals and shifted symbols are kept.
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    kept_.push_back({std::make_unique<QKeyEvent>(key.type(), key.key(), key.modifiers(), key.nativeScanCode(),
                                                 key.nativeVirtualKey(), key.nativeModifiers(), key.text(),
                                                 key.isAutoRepeat(), key.count()),
                     std::nullopt});
    return true;
}

bool HeldKeys::keep(const QKeyEvent& key, const QTextCursor& place) {
    if (!keep(key)) return false;
    kept_.back().place = place;
    return true;
}

void HeldKeys::forgetPlaces() {
    for (Kept& kept : kept_) kept.place.reset();
}

void HeldKeys::deliver(QWidget* target) {
    // Handling a key may delete the target; the pointer then turns null and the remaining keys are
    // dropped.
    const QPointer<QWidget> receiver = target;
    for (const Kept& kept : std::exchange(kept_, {}))
        if (receiver) QApplication::sendEvent(receiver, kept.key.get());
}

void HeldKeys::deliver(QPlainTextEdit& text) {
    const QPointer<QPlainTextEdit> receiver = &text;
    // A kept place follows the text as the keys before it go in.
    const std::vector<Kept> keys = std::exchange(kept_, {});
    const QTextCursor left = text.textCursor();
    for (std::size_t i = 0; i < keys.size() && receiver; ++i) {
        const std::optional<QTextCursor>& place = keys[i].place;
        // Keys typed in a row at one spot have equal places, so only the first moves the caret and
        // the text advances it after that.
        const bool moved =
            place && !place->isNull() &&
            (i == 0 ? *place != receiver->textCursor() : !keys[i - 1].place || *place != *keys[i - 1].place);
        if (moved) receiver->setTextCursor(*place);
        QApplication::sendEvent(receiver, keys[i].key.get());
    }
    // Put somewhere else after the last key: the caret goes back there.
    if (receiver && !keys.empty() && keys.back().place && *keys.back().place != left) receiver->setTextCursor(left);
}
