/*
 * Provides the strip that bars above a diff build on: a padded row for a subclass to fill, colours
 * derived from a code theme, and a rule painted along the bottom. A subclass calls setTheme()
 * first and then uses paint() and showSymbol(), which apply a colour once and don't follow later
 * themes. OneLineLabel is the label for text that must give way when the bar gets narrow.
 */
#include "Files/Diff/DiffBar.h"

#include "Files/Editor/CodeTextAttributes.h"
#include "Platform/Desktop/SymbolImage.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Style.h"

#include <QHBoxLayout>
#include <QPainter>

DiffBar::DiffBar(QWidget* parent) : QWidget(parent), row_(new QHBoxLayout(this)) {
    setMinimumHeight(height);
    // Maximum keeps the bar from growing past its size hint, leaving spare height to its
    // neighbours.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    row_->setContentsMargins(horizontalPadding, 0, horizontalPadding, 0);
    row_->setSpacing(spacing);
    QFont callout = font();
    callout.setPointSizeF(Style::typePoints(calloutPoints));
    // Set on the bar so that child labels without a font of their own inherit it.
    setFont(callout);
}

void DiffBar::setTheme(const CodeTheme& theme) {
    text_ = codeColor(theme.foreground);
    dim_ = codeColor(theme.foreground, dimOpacity);
    rule_ = codeColor(theme.foreground, ruleOpacity);
    // Repaints the rule only; labels already coloured need paint() again.
    update();
}

void DiffBar::paint(QWidget& label, const QColor& colour) const {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label.setPalette(palette);
}

void DiffBar::showSymbol(QLabel& label, const QString& symbol, const QColor& colour) const {
    constexpr int side = 14;
    const qreal ratio = devicePixelRatioF();
    QPixmap image = QPixmap::fromImage(Platform::SymbolImage::render(symbol, QSize(side, side) * ratio, colour));
    image.setDevicePixelRatio(ratio);
    label.setPixmap(image);
}

void DiffBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Qualified because the constant DiffBar::height hides the widget's own height().
    painter.fillRect(QRect(0, QWidget::height() - 1, width(), 1), rule_);
}

QuietIconButton* DiffBar::makeLayoutButton(std::function<void()> press) {
    auto* button = new QuietIconButton(QStringLiteral("rectangle.split.2x1"), buttonSide);
    // The callback is called unchecked, so it must not be empty. It lives as long as the button.
    connect(button, &QAbstractButton::clicked, button, [press = std::move(press)] { press(); });
    return button;
}

void DiffBar::showLayout(QuietIconButton& button, DiffLayout layout) {
    const bool sideBySide = layout == DiffLayout::sideBySide;
    // Symbol and tooltip describe the layout a press leads to, not the current one.
    button.setSymbol(sideBySide ? QStringLiteral("rectangle.split.1x2") : QStringLiteral("rectangle.split.2x1"));
    button.setToolTip(sideBySide ? tr("Switch to Inline Diff") : tr("Switch to Side-by-Side Diff"));
}

DiffLayout DiffBar::flipped(DiffLayout layout) {
    return layout == DiffLayout::sideBySide ? DiffLayout::inlineLayout : DiffLayout::sideBySide;
}

OneLineLabel::OneLineLabel(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
    setTextFormat(Qt::PlainText);
    setText(full_);
    // Ignored lets the layout set any width, and with the minimum width of 0 below a long text
    // can't hold the window wide.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize OneLineLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

QSize OneLineLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    // Measured from the full text, since the text on show may already be shortened.
    return {metrics.horizontalAdvance(full_), metrics.height()};
}

void OneLineLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // Shortens the full text afresh each time, so widening the label brings back what was cut.
    setText(QFontMetrics(font()).elidedText(full_, Qt::ElideRight, width()));
}
