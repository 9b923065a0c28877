#pragma once

#include "TolvaUI/Controls/PaintDecorator.h"
#include "TolvaUI/Theme/WindowTheme.h"

#include <QColor>
#include <QRectF>
#include <QSizePolicy>

#include <optional>

// A themed window's own background. There is no blur behind windows here, so glass is
// the chrome tint over the theme's background; solid is the background, see-through at
// the pane opacity when that is below 1; no theme paints nothing.
namespace WindowBackdrop {

void paint(QPainter& painter, const QRectF& rect, const std::optional<WindowTheme>& theme);

}  // namespace WindowBackdrop

// Paints the window backdrop of the surrounding window theme behind a window's content.
class WindowBackdropBackground final : public PaintDecorator {
    Q_OBJECT
public:
    using PaintDecorator::PaintDecorator;

protected:
    void paintBehind(QPainter& painter) override;
};

// A strip along an edge of a pane or the window: the system background without a theme,
// the theme's opaque background on solid, the backdrop on glass.
class WindowBarBackground final : public PaintDecorator {
    Q_OBJECT
public:
    using PaintDecorator::PaintDecorator;

protected:
    void paintBehind(QPainter& painter) override;
};

// A side column such as the sidebar. Under a theme it fills the space it is offered, its
// scroll areas drop their own backgrounds, and it shows the theme's pane fill on solid or
// the backdrop on glass; without one it keeps its natural look.
class WindowPanelBackground final : public PaintDecorator {
    Q_OBJECT
public:
    explicit WindowPanelBackground(QWidget& panel);

protected:
    void paintBehind(QPainter& painter) override;
    void watch(QEvent* event) override;

private:
    void refresh();
    QSizePolicy naturalPolicy_;
    bool themed_ = false;
};
