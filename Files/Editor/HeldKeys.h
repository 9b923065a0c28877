#pragma once

#include <QKeyEvent>
#include <QTextCursor>

#include <memory>
#include <optional>
#include <vector>

class QPlainTextEdit;
class QWidget;

// Keys typed while what they are meant for cannot take them yet, kept in the order they came
// to be handed over whole: a new file's editor still being made, a long text still going in.
// Shortcuts are not kept: they act at once.
class HeldKeys {
public:
    // Keeps a copy of the key unless it is a shortcut; false when it was not kept.
    bool keep(const QKeyEvent& key);
    // The same, with where the text's caret stood when it was typed.
    bool keep(const QKeyEvent& key, const QTextCursor& place);
    bool isEmpty() const { return kept_.empty(); }
    // The places go with the text they were in.
    void forgetPlaces();
    void clear() { kept_.clear(); }

    // Sends the keys to the target in order, and lets them go.
    void deliver(QWidget* target);
    // The same into a text view: a key typed at another place than the one before it first
    // puts the caret where it was typed.
    void deliver(QPlainTextEdit& text);

private:
    struct Kept {
        std::unique_ptr<QKeyEvent> key;
        std::optional<QTextCursor> place;
    };
    std::vector<Kept> kept_;
};
