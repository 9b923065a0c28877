#pragma once

#include "TolvaUI/Chat/ChatItemKit.h"
#include "TolvaUI/Chat/ChatPalette.h"
#include "TolvaUI/Controls/HoverTracked.h"

#include <QAbstractButton>
#include <QColor>

#include <optional>

class QHBoxLayout;

// The look of the composer row's small controls: the label brightens under the pointer, a
// faint fill shows while hovered or pressed, and a prominent chip keeps its fill and a
// hairline border at rest too.
struct ComposerChipStyle {
    bool isProminent = false;

    struct State {
        bool isHovering = false;
        bool isPressed = false;
        bool isEnabled = true;
    };
    struct Look {
        QColor label;
        std::optional<QColor> fill;
        std::optional<QColor> border;
        double opacity = 1;
        friend bool operator==(const Look&, const Look&) = default;
    };
    Look look(const ChatPalette& palette, State state) const;
};

// A button drawn in the chip style. Its label is whatever is placed in content(): those
// widgets inherit the chip's font and label colour (the palette's text roles) and let
// clicks through to the chip.
class ComposerChip : public HoverTracked<QAbstractButton> {
    Q_OBJECT
public:
    explicit ComposerChip(ComposerChipStyle style, QWidget* parent = nullptr);

    QHBoxLayout& content() { return *content_; }
    ComposerChipStyle::Look look() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hoverChanged() override;

private:
    void restyle();
    ComposerChipStyle style_;
    QHBoxLayout* content_;
};

// A line of a label in the font given and the palette's text colour (a chip's label colour),
// cut with "…" where a narrow composer squeezes it.
ChatLineText* composerLine(const QFont& font);

// A symbol in a label: in the colour of the text around it, or in a colour of its own.
class ComposerSymbol final : public QWidget {
    Q_OBJECT
public:
    ComposerSymbol(QString symbol, double size, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    void setColor(const std::optional<QColor>& color);
    const QString& symbol() const { return symbol_; }
    QColor color() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    double size_;
    std::optional<QColor> color_;
};
