#include "Files/SidePanel/PanelIconButton.h"

#include "TolvaUI/Controls/QuietIconButton.h"

namespace InspectorIconButton {

QuietIconButton* make(const QString& title, const QString& symbol, std::function<void()> action, QWidget* parent) {
    auto* button = new QuietIconButton(symbol, side, parent);
    button->setToolTip(title);
    button->setAccessibleName(title);
    // A button whose click opens a menu has no action of its own.
    if (action) QObject::connect(button, &QAbstractButton::clicked, button, std::move(action));
    return button;
}

}  // namespace InspectorIconButton
