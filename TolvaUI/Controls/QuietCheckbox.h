#pragma once

#include "TolvaUI/Controls/HoverTracked.h"
#include "TolvaUI/Controls/QuietLook.h"

#include <QWidget>

class InterfaceStyle;
class QPainter;

enum class CheckboxState { on, off, mixed };

// The kit's small flat checkbox. Its owner decides what a click does: the box asks for
// a value and shows whatever state the owner sets.
class QuietCheckbox final : public HoverTracked<QWidget> {
    Q_OBJECT
public:
    QuietCheckbox(CheckboxState state, const InterfaceStyle& style, QWidget* parent = nullptr);

    CheckboxState state() const { return state_; }
    void setState(CheckboxState state);

    QSize sizeHint() const override;
    QuietLook::Colors look() const { return look_.current(); }
    QuietLook::Colors lookForState() const;
    void finishEasing() { look_.finish(); }

    // The look and the drawing of a box, for rows that paint their boxes themselves.
    static QuietLook::Colors colors(CheckboxState state, bool hovered, const QColor& ink, const InterfaceStyle& style);
    static void paint(QPainter& painter, const QRectF& frame, CheckboxState state, const QuietLook::Colors& shown,
                      qreal pixelRatio);

signals:
    // True for an off or mixed box, false for an on one.
    void toggleRequested(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void hoverChanged() override;

private:
    CheckboxState state_;
    const InterfaceStyle& style_;
    QuietLook look_;
};
