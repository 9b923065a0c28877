#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One item of a menu as a command set works it out from the current focused values;
// worked out again whenever the menu is shown or a value changes.
struct MenuItem {
    // Stable within its group; empty for a separator.
    QString id;
    QString title;
    // Its key in the shortcut table (macOS notation, "⇧⌘N"); empty for none.
    QString key;
    bool enabled = true;
    // A check-mark item when set.
    std::optional<bool> checked;
    std::function<void()> action;
    // Shown in place of the item before it only while Alt is held with the menu open; its
    // key works either way.
    bool isAlternate = false;

    static MenuItem separator() { return {}; }
    bool isSeparator() const { return id.isEmpty(); }
};

using MenuGroup = QList<MenuItem>;

// An item whose action runs only while it is present: absent, the item is disabled.
inline MenuItem actionItem(QString id, QString title, QString key, std::function<void()> action) {
    const bool enabled = bool(action);
    return {std::move(id), std::move(title), std::move(key), enabled, std::nullopt, std::move(action)};
}

// The same as the alternate of the item before it.
inline MenuItem alternateItem(QString id, QString title, QString key, std::function<void()> action) {
    MenuItem item = actionItem(std::move(id), std::move(title), std::move(key), std::move(action));
    item.isAlternate = true;
    return item;
}
