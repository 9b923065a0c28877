#pragma once

#include "TolvaUI/Controls/HoverTracked.h"
#include "TolvaUI/Controls/QuietLook.h"

#include <QAbstractButton>

// The borderless icon button of tool strips, tab bars and rows: no fill at rest, a faint
// fill on hover and press, the accent when on.
class QuietIconButton final : public HoverTracked<QAbstractButton> {
    Q_OBJECT
public:
    QuietIconButton(QString symbol, int side, QWidget* parent = nullptr);

    // A short text in this font in place of the symbol.
    void setLabel(const QString& text, const QFont& font, bool underlined = false);
    void setOn(bool on);
    void setSymbol(const QString& symbol);
    const QString& symbol() const { return symbol_; }
    bool isOn() const { return isOn_; }
    // min(round(side × 0.3), 6).
    static int cornerRadius(int side);

    QSize sizeHint() const override;
    // What the button shows now; eases to lookForState().
    QuietLook::Colors look() const { return look_.current(); }
    QuietLook::Colors lookForState() const;
    void finishEasing() { look_.finish(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hoverChanged() override;

private:
    // Hover, on and enabled changes ease over the hover time, presses over the press time.
    void refresh();
    QString symbol_;
    QString label_;
    int side_;
    bool isOn_ = false;
    QuietLook look_;
};
