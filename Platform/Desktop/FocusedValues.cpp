/*
 * Keeps a table of named values for each window and tells listeners when what the focused window
 * offers may have changed. Focus changes and stores for the focused window emit the signal; stores
 * for other windows stay silent until they get the focus.
 */
#include "Platform/Desktop/FocusedValues.h"

#include <QGuiApplication>

namespace Platform {

FocusedValues& FocusedValues::shared() {
    static FocusedValues* const values = new FocusedValues;
    return *values;
}

FocusedValues::FocusedValues() {
    // The application object must exist before the first call of `shared()`.
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    Q_ASSERT(application);
    connect(application, &QGuiApplication::focusWindowChanged, this, &FocusedValues::focus);
    focused_ = QGuiApplication::focusWindow();
}

void FocusedValues::focus(QWindow* window) {
    // An open menu or tool tip leaves the values of the window beneath.
    if (window && (window->type() == Qt::Popup || window->type() == Qt::ToolTip)) return;
    if (window == focused_) return;
    focused_ = window;
    emit changed();
}

void FocusedValues::store(QWindow* window, const QString& name, std::any value) {
    if (!window) return;
    // A withdrawal leaves an empty entry behind, so each window is connected just once.
    if (!values_.contains(window))
        connect(window, &QObject::destroyed, this, [this, window] { values_.remove(window); });
    if (value.has_value())
        values_[window].insert(name, std::move(value));
    else
        values_[window].remove(name);
    if (window == focused_) emit changed();
}

void FocusedValues::touch(QWindow* window) {
    if (window && window == focused_) emit changed();
}

// The pointer holds only until the table next changes. Without focus the lookup uses null, which
// `store` never inserts.
const std::any* FocusedValues::find(const QString& name) const {
    const auto window = values_.constFind(focused_.data());
    if (window == values_.constEnd()) return nullptr;
    const auto found = window->constFind(name);
    return found == window->constEnd() ? nullptr : &*found;
}

}  // namespace Platform
