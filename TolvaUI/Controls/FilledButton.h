#pragma once

#include "TolvaUI/Controls/QuietTransition.h"

#include <QAbstractButton>

class InterfaceStyle;

// The one prominent call to action of a screen: a capsule in the interface accent that
// follows the theme, dimmed while pressed.
class FilledButton final : public QAbstractButton {
    Q_OBJECT
public:
    FilledButton(const QString& text, bool fullWidth, const InterfaceStyle& style, QWidget* parent = nullptr);

    QColor fillColor() const;
    QColor labelColor() const;
    // The opacity the whole capsule is drawn at.
    double opacity() const;
    QuietTransition& press() { return press_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool fullWidth_;
    const InterfaceStyle& style_;
    QuietTransition press_;
};
