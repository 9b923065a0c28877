/*
 * Fills the area behind a window, a bar or a side panel according to the surrounding window theme.
 * The three decorators look the theme up at each paint and share one backdrop routine for glass,
 * differing in what they show on solid and without a theme. The panel also keeps state: it changes
 * its size policy and its scroll areas when a theme appears or goes.
 */
#include "TolvaUI/Chrome/WindowBackdrop.h"

#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace WindowBackdrop {

void paint(QPainter& painter, const QRectF& rect, const std::optional<WindowTheme>& theme) {
    if (!theme) return;
    if (theme->usesGlass()) {
        // The order matters: the chrome tint must lie over the background, which would otherwise
        // cover it.
        painter.fillRect(rect, theme->background);
        painter.fillRect(rect, theme->chromeFill());
        return;
    }
    QColor background = theme->background;
    // Alpha ends at 1, so an opacity of 0.8 stays 0.8 while 1.5 counts as opaque.
    background.setAlphaF(float(std::min(theme->paneOpacity, 1.0)));
    painter.fillRect(rect, background);
}

}  // namespace WindowBackdrop

void WindowBackdropBackground::paintBehind(QPainter& painter) {
    WindowBackdrop::paint(painter, widget().rect(), ViewEnvironment::windowTheme(widget()));
}

void WindowBarBackground::paintBehind(QPainter& painter) {
    const auto theme = ViewEnvironment::windowTheme(widget());
    if (!theme) {
        painter.fillRect(widget().rect(), widget().palette().color(QPalette::Window));
    } else if (theme->usesGlass()) {
        WindowBackdrop::paint(painter, widget().rect(), theme);
    } else {
        painter.fillRect(widget().rect(), theme->background);  // the bar ignores the pane opacity
    }
}

WindowPanelBackground::WindowPanelBackground(QWidget& panel)
    : PaintDecorator(panel), naturalPolicy_(panel.sizePolicy()) {
    refresh();
}

void WindowPanelBackground::paintBehind(QPainter& painter) {
    const auto theme = ViewEnvironment::windowTheme(widget());
    if (!theme) return;
    if (theme->usesGlass())
        WindowBackdrop::paint(painter, widget().rect(), theme);
    else
        painter.fillRect(widget().rect(), theme->paneFill());
}

void WindowPanelBackground::watch(QEvent* event) {
    if (event->type() == ViewEnvironment::changeEvent() || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::Show)
        refresh();
}

void WindowPanelBackground::refresh() {
    const bool themed = ViewEnvironment::windowTheme(widget()).has_value();
    // Acts only when a theme appears or goes. A switch from one theme to another needs nothing
    // here, since colours are read while painting.
    if (themed == themed_) return;
    themed_ = themed;
    widget().setSizePolicy(themed ? QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding) : naturalPolicy_);
    // Scroll areas lose their own backgrounds under a theme and get the usual one back after.
    for (auto* scroll : widget().findChildren<QAbstractScrollArea*>())
        scroll->viewport()->setAutoFillBackground(!themed);
}
