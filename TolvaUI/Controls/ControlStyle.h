#pragma once

#include <QProxyStyle>

// The platform style with the kit's own look where it would show the platform's: check boxes
// and radio buttons drawn as the kit's checkbox is, in the ink of the widget's subtree and the
// theme's accent, and thin scroll bars of a rounded knob on no groove, without arrow buttons.
class ControlStyle : public QProxyStyle {
public:
    ControlStyle() = default;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;

    static constexpr int scrollBarExtent = 10;
    static constexpr int knobMinimum = 24;
};
