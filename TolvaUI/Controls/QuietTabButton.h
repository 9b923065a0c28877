#pragma once

#include "TolvaUI/Controls/HoverTracked.h"
#include "TolvaUI/Controls/QuietTransition.h"

#include <QAbstractButton>

// A text tab of a tab bar: primary when selected or hovered, a faint fill behind the
// label. The owner pads the label with the button's contents margins. It looks the same
// enabled or not.
class QuietTabButton final : public HoverTracked<QAbstractButton> {
    Q_OBJECT
public:
    explicit QuietTabButton(const QString& text, QWidget* parent = nullptr);

    // A symbol of this size in place of the text.
    void setSymbol(const QString& symbol, int size);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QColor labelColor() const;
    QColor fillColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hoverChanged() override;

private:
    void refresh();
    bool selected_ = false;
    QString symbol_;
    int symbolSize_ = 0;
    // Hover and selection ease; the pressed fill comes and goes at once.
    QuietTransition highlight_;
    QuietTransition hover_;
};
