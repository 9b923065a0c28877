#include "Preferences/ThemeAlerts.h"

#include "TolvaUI/Controls/AlertPresenter.h"

#include <QCoreApplication>

namespace ThemeAlerts {

void confirmDelete(QWidget& window, const QString& name, std::function<void(bool confirmed)> done) {
    const auto tr = [](const char* text) { return QCoreApplication::translate("ThemeAlerts", text); };
    // Cancel lets Escape and the close box dismiss it, as the dialog may be dismissed otherwise.
    const Alert alert{
        .title = tr("Delete “%1”?").arg(name),
        .message = tr("This can't be undone."),
        .buttons = {{tr("Delete"), AlertButton::Role::destructive}, {tr("Cancel"), AlertButton::Role::cancel}}};
    AlertPresenter::current().present(
        &window, alert, [done = std::move(done)](const AlertAnswer& answer) { done(answer.button == 0); });
}

}  // namespace ThemeAlerts
