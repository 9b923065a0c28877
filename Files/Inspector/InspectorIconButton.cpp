/*
 * Wires a quiet icon button to its action; the connection holds the callback and ends with the
 * button, which is both its sender and its context.
 */
#include "Files/Inspector/InspectorIconButton.h"

#include "TolvaUI/Controls/QuietIconButton.h"

namespace InspectorIconButton {

QuietIconButton* make(const QString& title, const QString& symbol, std::function<void()> action, QWidget* parent) {
    auto* button = new QuietIconButton(symbol, side, parent);
    button->setToolTip(title);
    button->setAccessibleName(title);
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] { action(); });
    return button;
}

}  // namespace InspectorIconButton
