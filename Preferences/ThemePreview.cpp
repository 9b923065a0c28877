/*
 * Paints a sample terminal screen in a theme's colours: a rounded background, five lines of text
 * and a strip of the sixteen palette colours. sizeHint() and paintEvent() work from the same font,
 * gaps and lines, so a change to the vertical layout in one has to be made in the other.
 */
#include "Preferences/ThemePreview.h"

#include "TolvaCore/Theme/ThemeColor.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Theme/WindowTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int padding = 12;
constexpr int lineGap = 2;
constexpr int stripGap = 6;
constexpr int stripHeight = 8;
constexpr int swatchGap = 2;
constexpr qreal radius = 6;

}  // namespace

// A run's number is a palette index; without one it takes the theme's text colour.
const QList<QList<ThemePreview::Run>>& ThemePreview::sampleLines() {
    static const QList<QList<Run>> lines = {
        {{"~/code/orbit ", 4}, {"main ", 5}, {"❯ ", 2}, {"git status", std::nullopt}},
        {{"On branch main", std::nullopt}},
        {{"  modified:   ", 1}, {"Sources/App.swift", 1}},
        {{"~/code/orbit ", 4}, {"main ", 5}, {"❯ ", 2}, {"ls", std::nullopt}},
        {{"README.md  ", std::nullopt}, {"Sources  Tests", 4}},
    };
    return lines;
}

ThemePreview::ThemePreview(TerminalTheme theme, const QString& name, QWidget* parent)
    : QWidget(parent), theme_(std::move(theme)) {
    setAccessibleName(name);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ThemePreview::setTheme(TerminalTheme theme, const QString& name) {
    theme_ = std::move(theme);
    setAccessibleName(name);
    update();
}

QFont ThemePreview::sampleFont() const {
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    return ControlPainting::designFont(font, 11);
}

QSize ThemePreview::sizeHint() const {
    const int line = QFontMetrics(sampleFont()).height();
    const int lines = int(sampleLines().size());
    // With a line height of 15 this gives 24 + 75 + 8 + 6 + 8 = 121.
    return {320, padding * 2 + lines * line + (lines - 1) * lineGap + stripGap + stripHeight};
}

void ThemePreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so the outline one pixel wide lies fully inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius, radius);
    QColor background = theme_.background() ? qColor(*theme_.background()) : QColor(Qt::black);
    background.setAlphaF(float(theme_.backgroundOpacity.value_or(1)));
    // No blur behind windows here: a frosting stands in for the material under a translucent theme.
    if (theme_.backgroundOpacity && *theme_.backgroundOpacity < 1) painter.fillPath(shape, QColor(128, 128, 128, 90));
    painter.fillPath(shape, background);
    painter.setClipPath(shape);

    const QColor text = theme_.foreground() ? qColor(*theme_.foreground()) : QColor(Qt::white);
    const QFont font = sampleFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    double y = padding;
    for (const QList<Run>& line : sampleLines()) {
        double x = padding;
        for (const Run& run : line) {
            const auto color = run.paletteIndex ? theme_.paletteColor(*run.paletteIndex) : std::nullopt;
            painter.setPen(color ? qColor(*color) : text);
            // drawText() takes the baseline, so the ascent is added to the line's top.
            painter.drawText(QPointF(x, y + metrics.ascent()), run.text);
            x += metrics.horizontalAdvance(run.text);
        }
        y += metrics.height() + lineGap;
    }
    // The loop left a lineGap after the last line; this turns it into a stripGap.
    y += stripGap - lineGap;
    // Sixteen swatches share what fifteen gaps leave: at a width of 320, (320 - 24 - 30) / 16 =
    // 16.625.
    const double width = (this->width() - 2.0 * padding - 15 * swatchGap) / 16;
    for (int index = 0; index < 16; ++index) {
        const auto color = theme_.paletteColor(index);
        // A palette entry the theme lacks leaves its place empty and the others where they are.
        if (color)
            painter.fillRect(QRectF(padding + index * (width + swatchGap), y, width, stripHeight), qColor(*color));
    }
    // The clip would cut off the outer half of the outline, which is centred on the path.
    painter.setClipping(false);
    painter.setPen(QPen(QColor(128, 128, 128, 90), 1));
    painter.drawPath(shape);
}
