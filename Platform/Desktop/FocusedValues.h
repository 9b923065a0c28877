#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>

#include <any>
#include <optional>

namespace Platform {

// The name of a value a window's views offer to the menu bar, with its type.
template <class T>
struct FocusedKey {
    QString name;
};

// The values each window's views publish for the menu bar; the menus read those of the
// focused window, and see none while a window without them (or no window) has the focus.
// Main thread only.
class FocusedValues : public QObject {
    Q_OBJECT
public:
    static FocusedValues& shared();

    // Publishes `value` for `window`; none withdraws it.
    template <class T>
    void set(QWindow* window, const FocusedKey<T>& key, std::optional<T> value) {
        store(window, key.name, value ? std::any(std::move(*value)) : std::any());
    }
    // The focused window's value.
    template <class T>
    std::optional<T> value(const FocusedKey<T>& key) const {
        const std::any* found = find(key.name);
        if (!found) return std::nullopt;
        if (const T* typed = std::any_cast<T>(found)) return *typed;
        return std::nullopt;
    }

    QWindow* focusedWindow() const { return focused_; }
    // What the menus read beside `window`'s values may have changed: while it has the focus,
    // they read again.
    void touch(QWindow* window);

signals:
    // The focused window changed, or one of its values did.
    void changed();

private:
    FocusedValues();
    void store(QWindow* window, const QString& name, std::any value);
    const std::any* find(const QString& name) const;
    void focus(QWindow* window);

    QHash<QWindow*, QHash<QString, std::any>> values_;
    QPointer<QWindow> focused_;
};

}  // namespace Platform
