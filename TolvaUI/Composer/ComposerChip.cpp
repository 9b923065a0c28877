/*
 * Draws small chip buttons and supplies the text and symbols inside them. ComposerChipStyle::look
 * maps prominence, hover, press and enabled state to colours and an opacity. ComposerChip applies
 * that in two ways: restyle() puts the label colour in its palette, which the parts inherit, and
 * sets the fading effect, while paintEvent asks look() again for the fill and border. A state
 * change therefore has to go through restyle(), as a plain repaint would leave the parts in the
 * old colour.
 */
#include "TolvaUI/Composer/ComposerChip.h"

#include "TolvaUI/Composer/ComposerStyle.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QChildEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace Chip = ComposerStyle::Chip;

ComposerChipStyle::Look ComposerChipStyle::look(const ChatPalette& palette, State state) const {
    Look look;
    look.label = state.isHovering && state.isEnabled ? palette.text : palette.secondary;
    // A press wins over hovering. A plain chip at rest gets no fill, and paintEvent then draws no
    // background.
    if (state.isPressed)
        look.fill = palette.raised;
    else if (state.isHovering || isProminent)
        look.fill = palette.surface;
    if (isProminent) look.border = palette.border;
    look.opacity = state.isEnabled ? 1 : Chip::disabledOpacity;
    return look;
}

ComposerChip::ComposerChip(ComposerChipStyle style, QWidget* parent)
    : HoverTracked(parent), style_(style), content_(new QHBoxLayout(this)) {
    content_->setContentsMargins(Chip::horizontalPadding, 0, Chip::horizontalPadding, 0);
    content_->setSpacing(Chip::labelSpacing);
    setMinimumSize(Chip::minimumSide, Chip::minimumSide);
    setFont(ControlPainting::designFont(font(), Chip::fontSize, QFont::Medium));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::pressed, this, &ComposerChip::restyle);
    connect(this, &QAbstractButton::released, this, &ComposerChip::restyle);
    restyle();
}

ComposerChipStyle::Look ComposerChip::look() const {
    return style_.look(ChatPalette::of(*this), {isHovering(), isDown(), isEnabled()});
}

// The layout's size, padding included, but in neither direction below the minimum side.
QSize ComposerChip::sizeHint() const { return content_->totalSizeHint().expandedTo(minimumSize()); }

QSize ComposerChip::minimumSizeHint() const { return content_->totalMinimumSize().expandedTo(minimumSize()); }

bool ComposerChip::event(QEvent* event) {
    const bool handled = HoverTracked::event(event);
    const auto type = event->type();
    if (type == QEvent::EnabledChange || type == QEvent::Polish || type == ViewEnvironment::changeEvent()) restyle();
    return handled;
}

// Also called when restyle() adds its opacity effect as a child, which is no widget and is passed
// over.
void ComposerChip::childEvent(QChildEvent* event) {
    HoverTracked::childEvent(event);
    // The label's parts never take a click from the chip.
    if (event->added() && event->child()->isWidgetType())
        static_cast<QWidget*>(event->child())->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ComposerChip::hoverChanged() { restyle(); }

void ComposerChip::restyle() {
    const ComposerChipStyle::Look shown = look();
    QPalette colours = palette();
    // Set for the three groups alike, so that a disabled chip or an inactive window doesn't bring
    // in a colour of its own; the dimming comes from the effect below.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            colours.setColor(group, role, shown.label);
    setPalette(colours);
    // The label's parts fade with the chip.
    if (shown.opacity < 1) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
        if (!effect) setGraphicsEffect(effect = new QGraphicsOpacityEffect(this));
        effect->setOpacity(shown.opacity);
    } else if (graphicsEffect()) {
        setGraphicsEffect(nullptr);
    }
    update();
}

void ComposerChip::paintEvent(QPaintEvent*) {
    const ComposerChipStyle::Look shown = look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (shown.fill) ControlPainting::fillRounded(painter, rect(), Chip::radius, *shown.fill);
    if (shown.border) {
        // The pen straddles its path, so the outline is drawn in by half its width to stay inside
        // the widget, with the radius cut to match the fill's corners.
        const qreal inset = Chip::borderWidth / 2;
        painter.setPen(QPen(*shown.border, Chip::borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), Chip::radius - inset,
                                Chip::radius - inset);
    }
}

// The colour is a function of the line's palette, so it can follow what restyle() sets on the chip
// around it. The line has no parent yet; the caller has to place it.
ChatLineText* composerLine(const QFont& font) {
    return new ChatLineText({}, font, [](const QWidget& line) { return line.palette().color(QPalette::WindowText); });
}

ComposerSymbol::ComposerSymbol(QString symbol, double size, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), size_(size) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ComposerSymbol::setSymbol(const QString& symbol) {
    symbol_ = symbol;
    update();
}

void ComposerSymbol::setColor(const std::optional<QColor>& color) {
    color_ = color;
    update();
}

// Without a colour of its own the symbol takes the palette's, which inside a chip is the label
// colour.
QColor ComposerSymbol::color() const { return color_.value_or(palette().color(QPalette::WindowText)); }

QSize ComposerSymbol::sizeHint() const {
    // Rounded up so the symbol has room: 12.5 gives a side of 13.
    const int side = int(std::ceil(size_));
    return {side, side};
}

void ComposerSymbol::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ControlPainting::drawSymbol(painter, symbol_, rect(), color(), devicePixelRatioF());
}
