#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringView>

// The application's one shortcut table. Keys are written as the macOS menus show them
// ("⌘N", "⇧⌘C", "⌥⌘Q", "⌘↩"); here ⌘ is Ctrl, ⇧ Shift, ⌥ Alt and ⌃ Meta.
// A focused terminal keeps every plain Ctrl and Ctrl+Alt key for its program, so while one
// has the focus the menus use a second set: each item adds Shift, and one that has Shift
// already, or whose shifted form another item takes, adds Alt too.
namespace Platform::KeyEquivalents {

enum class Use {
    menu,
    // Text editing and searching: only Copy, Paste and Select All have a key in a terminal.
    textEditing,
    // Handled by a view other than a terminal (a text field's submit key, say).
    view,
};

struct Entry {
    QString key;
    Use use;
};

const QList<Entry>& table();

// The key outside a terminal; empty for a key not in the table.
QKeySequence standard(QStringView key);
// The key while a terminal has the focus; empty when the item has none there.
QKeySequence terminal(QStringView key);
// The text with every key written in macOS glyphs shown as this platform's key
// ("Press ⌘N" gives "Press Ctrl+N"); every other character stays as it is.
QString hint(const QString& text);

}  // namespace Platform::KeyEquivalents
