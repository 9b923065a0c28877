/*
 * Colours one palette role of a widget from the ink of its parent. An event filter, owned by the
 * widget as its child object, recomputes the colour on polish, reparenting, palette and
 * environment changes and lets the events through.
 */
#include "TolvaUI/Controls/InkTint.h"

#include <QEvent>
#include <QWidget>

namespace {

class Tint final : public QObject {
public:
    Tint(QWidget& widget, InkLevel level, QPalette::ColorRole role)
        : QObject(&widget), widget_(widget), level_(level), role_(role) {
        widget.installEventFilter(this);
        shade();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Polish || type == QEvent::ParentChange || type == QEvent::PaletteChange ||
            type == ViewEnvironment::changeEvent())
            shade();
        return false;
    }

private:
    // The ink above the widget: its own palette holds the tint.
    void shade() {
        const QWidget* parent = widget_.parentWidget();
        // Without a parent there is no ink to read; the ParentChange event brings the tint back
        // here.
        if (!parent) return;
        const QColor color = ViewEnvironment::ink(*parent, level_);
        // Setting the palette sends another PaletteChange to this filter, so an unchanged colour
        // has to end the cycle.
        if (widget_.palette().color(role_) == color) return;
        QPalette shaded = widget_.palette();
        shaded.setColor(role_, color);
        widget_.setPalette(shaded);
    }

    QWidget& widget_;
    InkLevel level_;
    QPalette::ColorRole role_;
};

}  // namespace

namespace InkTint {

void apply(QWidget& widget, InkLevel level, QPalette::ColorRole role) { new Tint(widget, level, role); }

}  // namespace InkTint
