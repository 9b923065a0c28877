/*
 * Draws terminal themes as small previews and lays them out as a grid of choosable buttons.
 * ThemeTileColors::of turns a theme into plain colours, ThemeTile::paint draws them, and
 * ThemeTileButton adds the name, the hover lift, the menu and the accessible press. ThemeTileGrid
 * keeps the full list of themes but holds buttons just for the cells near the visible part, and
 * fill brings that set up to date after a show, move, resize or scroll. A tile's theme, selection
 * and actions are fixed when it is made, so changing them goes through rebuild, which replaces the
 * tiles.
 */
#include "Preferences/ThemeTiles.h"

#include "Preferences/AppearanceModel.h"
#include "Preferences/EaseOut.h"
#include "TolvaCore/Theme/ThemeColor.h"
#include "TolvaCore/Theme/ThemeStyle.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/PlainToolTip.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QAbstractScrollArea>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

// The height at which one drawing unit is one pixel: paint divides the tile's height by it, so a
// tile 132 high is drawn with units of 2.
constexpr double designHeight = 66;
constexpr qreal tileRadius = 9;
constexpr qreal ringRadius = 12;
constexpr int nameGap = 6;
constexpr double namePointSize = 11;
constexpr double hoverScale = 1.03;
constexpr double hoverShadowOpacity = 0.18;
constexpr int hoverShadowBlur = 5;
constexpr qreal hoverShadowOffset = 2;
constexpr double minimumNameScale = 0.8;
// The grid's spacing.
constexpr int columnGap = 12;
constexpr int rowGap = 16;
constexpr int sideInset = 2;
constexpr int endInset = 8;

// Speaks for a tile: its theme's name, a press, and whether it is the chosen theme.
class ThemeTileAccessible final : public QAccessibleWidget {
public:
    explicit ThemeTileAccessible(ThemeTileButton* tile) : QAccessibleWidget(tile, QAccessible::Button) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = static_cast<const ThemeTileButton*>(widget())->isSelected();
        return state;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& name) override {
        if (name == pressAction())
            static_cast<ThemeTileButton*>(widget())->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

// Qt asks with a class name, so the key must stay equal to the button's class name; null leaves
// the object to other factories.
QAccessibleInterface* tileAccessible(const QString& key, QObject* object) {
    if (key != QLatin1String("ThemeTileButton")) return nullptr;
    auto* tile = qobject_cast<ThemeTileButton*>(object);
    return tile ? new ThemeTileAccessible(tile) : nullptr;
}

QColor colorOf(const std::optional<ThemeColor>& color, const QColor& fallback) {
    return color ? qColor(*color) : fallback;
}

void capsule(QPainter& painter, const QRectF& rect, const QColor& color) {
    QPainterPath path;
    path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    painter.fillPath(path, color);
}

}  // namespace

// Missing colours fall back in steps: text to white, background to black, and a palette entry to
// the text colour. The text must therefore be set before the palette lambda is first called, as it
// reads colors.text by reference.
ThemeTileColors ThemeTileColors::of(const TerminalTheme& theme) {
    ThemeTileColors colors;
    colors.text = colorOf(theme.foreground(), Qt::white);
    colors.background = colorOf(theme.background(), Qt::black);
    colors.background.setAlphaF(float(theme.backgroundOpacity.value_or(1)));
    const auto palette = [&](int index) { return colorOf(theme.paletteColor(index), colors.text); };
    const std::optional<ThemeStyle> style = ThemeStyle::named(theme.name);
    // A bar takes its colour from the named style if there is one and its hex code parses,
    // otherwise from the palette entry given beside it. Without a style the code is not looked at,
    // so the default CodeScheme below just fills the argument.
    const auto role = [&](const QString& code, int index) {
        if (style)
            if (const auto color = ThemeColor::fromHex(code)) return qColor(*color);
        return palette(index);
    };
    colors.cursor = style ? qColor(style->accent) : colorOf(theme.color(TerminalTheme::cursorColorKey), colors.text);
    for (int index = 1; index <= 5; ++index) colors.dots << palette(index);
    colors.prompt = palette(2);
    const CodeScheme code = style ? style->code : CodeScheme{};
    colors.bars = {role(code.keyword, 5), role(code.function, 4), role(code.string, 2),
                   role(code.field, 6),   role(code.number, 3),   role(code.comment, 8)};
    return colors;
}

ThemeTile::ThemeTile(TerminalTheme theme, bool isSelected, QWidget* parent)
    : QWidget(parent), theme_(std::move(theme)), isSelected_(isSelected) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ThemeTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), theme_, isSelected_, InterfaceStyle::shared().accentColor());
}

// Sizes count in units of u, some with a floor in pixels so that a tiny tile still shows its bars,
// cursor and dots. At u = 1 the prompt line is centred 13.5 below the top, the code lines start at
// 25.5 and 34, and the dots at 49.5 of 66. The corner radii do not scale.
void ThemeTile::paint(QPainter& painter, const QRectF& tile, const TerminalTheme& theme, bool isSelected,
                      const QColor& accent) {
    const ThemeTileColors colors = ThemeTileColors::of(theme);
    const double u = tile.height() / designHeight;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(tile, tileRadius, tileRadius);
    // A second save around the clipped part: its restore lifts the clip before the border and the
    // ring are drawn, while the outer one gives the caller's pen, brush and hints back.
    painter.save();
    painter.setClipPath(shape);
    // No blur behind windows here: a translucent theme shows a light frosting instead.
    if (theme.backgroundOpacity && *theme.backgroundOpacity < 1) painter.fillRect(tile, QColor(128, 128, 128, 90));
    painter.fillRect(tile, colors.background);

    const double left = tile.left() + 9 * u;
    double top = tile.top() + 8 * u;
    const double bar = std::max(4 * u, 1.5);
    // Prompt line, 11u high.
    const double lineMid = top + 5.5 * u;
    QFont glyph = painter.font();
    glyph.setStyleHint(QFont::Monospace);
    glyph.setFamily(QStringLiteral("monospace"));
    glyph.setWeight(QFont::Black);
    glyph.setPixelSize(std::max(1, int(std::round(std::max(10 * u, 4.0)))));
    painter.setFont(glyph);
    painter.setPen(colors.prompt);
    const QString promptGlyph = QStringLiteral("❯");
    const double glyphWidth = QFontMetricsF(glyph).horizontalAdvance(promptGlyph);
    painter.drawText(QRectF(left, lineMid - 6 * u, glyphWidth + 1, 12 * u), Qt::AlignVCenter | Qt::AlignLeft,
                     promptGlyph);
    double x = left + glyphWidth + 3.5 * u;
    QColor command = colors.text;
    command.setAlphaF(0.9f);
    capsule(painter, QRectF(x, lineMid - bar / 2, 26 * u, bar), command);
    x += 26 * u + 3.5 * u;
    const double cursorHeight = std::max(10 * u, 4.0);
    QPainterPath cursor;
    const qreal cursorRadius = std::max(u, 0.5);
    cursor.addRoundedRect(QRectF(x, lineMid - cursorHeight / 2, std::max(4.5 * u, 2.0), cursorHeight), cursorRadius,
                          cursorRadius);
    painter.fillPath(cursor, colors.cursor);
    top += 11 * u + 6.5 * u;
    // Two lines of code.
    const QList<double> first = {13, 22, 16};
    x = left;
    // At u = 1 these bars start at 9, 25 and 50 and the last ends at 66; the indented second line
    // runs from 17 to 69, within a tile about 91 wide.
    for (int i = 0; i < 3; ++i) {
        capsule(painter, QRectF(x, top, first[i] * u, bar), colors.bars[i]);
        x += first[i] * u + 3 * u;
    }
    top += bar + 4.5 * u;
    const QList<double> second = {17, 9, 20};
    x = left + 8 * u;
    for (int i = 0; i < 3; ++i) {
        capsule(painter, QRectF(x, top, second[i] * u, bar), colors.bars[3 + i]);
        x += second[i] * u + 3 * u;
    }
    // The palette at the bottom.
    const double dot = std::max(8 * u, 2.5);
    x = left;
    const double dotTop = tile.bottom() - 8.5 * u - dot;
    painter.setPen(Qt::NoPen);
    for (const QColor& color : colors.dots) {
        painter.setBrush(color);
        painter.drawEllipse(QRectF(x, dotTop, dot, dot));
        x += dot + 3.5 * u;
    }
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(128, 128, 128, 90), 1));
    painter.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), tileRadius, tileRadius);
    if (isSelected) {
        painter.setPen(QPen(accent, 2));
        // A pen 2 wide centred 2 outside the tile covers 1 to 3 pixels beyond it, which is what
        // the button's margin of 3 leaves room for.
        painter.drawRoundedRect(tile.adjusted(-2, -2, 2, 2), ringRadius, ringRadius);
    }
    painter.restore();
}

ThemeTileButton::ThemeTileButton(TerminalTheme theme, bool isSelected, NameAction onEdit, NameAction onDelete,
                                 std::function<void()> select, QWidget* parent)
    : HoverTracked<QAbstractButton>(parent), theme_(std::move(theme)), isSelected_(isSelected),
      onEdit_(std::move(onEdit)), onDelete_(std::move(onDelete)), lift_(EaseOut::make(this, 0)) {
    // A function-local static, so the factory is installed once, with the first tile, and not
    // again for each one.
    static const bool speaks = (QAccessible::installFactory(tileAccessible), true);
    Q_UNUSED(speaks);
    setToolTip(plainToolTip(theme_.name));
    setAccessibleName(theme_.name);
    setCheckable(false);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMinimumWidth(10);
    connect(this, &QAbstractButton::clicked, this, [select = std::move(select)] { select(); });
    connect(lift_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void ThemeTileButton::hoverChanged() {
    // A selected tile stays down. The update below repaints the name, whose ink changes at once
    // with the pointer while the lift takes its time.
    EaseOut::animateTo(*lift_, isHovering() && !isSelected_ ? 1 : 0);
    update();
}

// Counts with the full width although paintEvent draws the tile 6 narrower, which leaves a few
// pixels to spare. For a width of 96, 96 / 1.38 rounds up to 70; then come 6 for the gap, the
// font's line height and 6 for the ring.
int ThemeTileButton::heightFor(int width, const QFont& font) {
    const QFont name = ControlPainting::designFont(font, namePointSize);
    // Room for the ring beyond the tile.
    return int(std::ceil(width / ThemeTile::aspectRatio)) + nameGap + QFontMetrics(name).height() + 6;
}

int ThemeTileButton::heightForWidth(int width) const { return heightFor(width, font()); }

QSize ThemeTileButton::sizeHint() const { return {naturalWidth, heightForWidth(naturalWidth)}; }

void ThemeTileButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = this->width() - 6;
    QRectF tile(3, 3, width, width / ThemeTile::aspectRatio);
    if (const double lift = EaseOut::value(*lift_); lift > 0) {
        const double scale = 1 + (hoverScale - 1) * lift;
        // Scales about the tile's centre. At full lift a tile 90 wide grows by 2.7, or 1.35 a
        // side, which the margin of 3 takes in.
        painter.translate(tile.center());
        painter.scale(scale, scale);
        painter.translate(-tile.center());
        ControlPainting::softShadow(painter, tile.translated(0, hoverShadowOffset), tileRadius,
                                    QColor::fromRgbF(0, 0, 0, float(hoverShadowOpacity * lift)), hoverShadowBlur);
    }
    ThemeTile::paint(painter, tile, theme_, isSelected_, InterfaceStyle::shared().accentColor());
    // The name is laid out in plain widget coordinates, so it must not grow with the tile.
    painter.resetTransform();
    const QFont name = nameFont(this->width());
    painter.setFont(name);
    painter.setPen(ViewEnvironment::ink(*this, isSelected_ || isHovering() ? InkLevel::primary : InkLevel::secondary));
    // Down to the bottom edge: a shrunk size's glyphs reach below its rounded line height.
    const QRectF label(0, tile.bottom() + nameGap, this->width(), this->height() - tile.bottom() - nameGap);
    painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop,
                     QFontMetrics(name).elidedText(theme_.name, Qt::ElideMiddle, this->width()));
}

QFont ThemeTileButton::nameFont(int width) const {
    QFont name = ControlPainting::designFont(font(), namePointSize, isSelected_ ? QFont::DemiBold : QFont::Normal);
    // A long name first shrinks, down to 0.8 of the size, and only then loses its middle.
    const double full = name.pointSizeF();
    // Text does not scale exactly with its size, so it shrinks in small steps until it fits.
    for (double scale = 1; QFontMetricsF(name).horizontalAdvance(theme_.name) > width && scale > minimumNameScale;) {
        scale = std::max(minimumNameScale, scale - 0.02);
        name.setPointSizeF(full * scale);
    }
    return name;
}

QStringList ThemeTileButton::menuTitles() const {
    QStringList titles;
    if (onEdit_) titles << tr("Edit…");
    if (onDelete_) titles << tr("Delete…");
    return titles;
}

// Finds the action by its translated title, so the strings here must stay the same as in
// menuTitles; a title whose action is not set does nothing.
void ThemeTileButton::triggerMenuItem(const QString& title) {
    if (title == tr("Edit…") && onEdit_) onEdit_(theme_.name);
    if (title == tr("Delete…") && onDelete_) onDelete_(theme_.name);
}

void ThemeTileButton::contextMenuEvent(QContextMenuEvent* event) {
    const QStringList titles = menuTitles();
    if (titles.isEmpty()) return;
    QMenu menu(this);
    for (const QString& title : titles) menu.addAction(title, this, [this, title] { triggerMenuItem(title); });
    menu.exec(event->globalPos());
}

ThemeTileGrid::ThemeTileGrid(AppearanceModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ThemeTileGrid::setNames(const QStringList& names, const QString& selected) {
    names_ = names;
    selected_ = selected;
    rebuild();
}

// Tiles are given the actions when they are made, so the ones already there have to be replaced.
void ThemeTileGrid::setActions(ThemeTileButton::NameAction onEdit, ThemeTileButton::NameAction onDelete) {
    onEdit_ = std::move(onEdit);
    onDelete_ = std::move(onDelete);
    rebuild();
}

QList<ThemeTileButton*> ThemeTileGrid::tiles() const {
    QList<ThemeTileButton*> made;
    for (const auto& [cell, tile] : tiles_) made << tile;
    return made;
}

void ThemeTileGrid::rebuild() {
    // The old tiles must go first: fill keeps a tile by its cell number alone, so it would
    // otherwise leave an old theme's tile in a cell that now holds another theme.
    clear();
    themes_.clear();
    for (const QString& name : names_)
        if (std::optional<TerminalTheme> theme = model_.theme(name)) themes_ << std::move(*theme);
    updateGeometry();
    fill();
}

void ThemeTileGrid::clear() {
    // A tile may be the one being clicked: it goes once its click is over.
    for (const auto& [cell, tile] : tiles_) {
        // Deletion waits for the event loop, so hide takes the tile off the screen now, before its
        // replacement is placed there.
        tile->hide();
        tile->deleteLater();
    }
    tiles_.clear();
}

// Positions are rounded from the unrounded column width, so errors do not add up. In a grid 535
// wide a column is 96.6: tiles are 96 wide, and cell 9, in row 1 and column 4, starts at 2 +
// round(434.4) = 436.
QRect ThemeTileGrid::cellRect(qsizetype cell) const {
    const double columnWidth = std::max(10.0, double(width() - 2 * sideInset - (columns - 1) * columnGap) / columns);
    const int tileHeight = ThemeTileButton::heightFor(int(columnWidth), font());
    const auto row = int(cell / columns);
    const auto column = int(cell % columns);
    const int left = sideInset + int(std::lround(column * (columnWidth + columnGap)));
    return {left, endInset + row * (tileHeight + rowGap), int(columnWidth), tileHeight};
}

// Must use the same sums as cellRect, or the height would not match the placed rows. Rows round
// up: 12 themes give 16 / 5 = 3 rows with 2 gaps between them; no themes give 0 rows and just the
// two insets of 8.
int ThemeTileGrid::heightForWidth(int width) const {
    const double columnWidth = std::max(10.0, double(width - 2 * sideInset - (columns - 1) * columnGap) / columns);
    const int rows = int((themes_.size() + columns - 1) / columns);
    const int tiles = rows * ThemeTileButton::heightFor(int(columnWidth), font()) + std::max(0, rows - 1) * rowGap;
    return 2 * endInset + tiles;
}

QSize ThemeTileGrid::sizeHint() const {
    const int width = columns * ThemeTileButton::naturalWidth + (columns - 1) * columnGap + 2 * sideInset;
    return {width, heightForWidth(width)};
}

QRect ThemeTileGrid::inSight() const {
    if (!sight_) return rect();
    // mapFrom needs sight_ to be an ancestor of the grid, which the walk in showEvent ensures. The
    // intersection is empty when the grid is scrolled fully out of view, and fill then drops its
    // tiles.
    return rect() & QRect(mapFrom(sight_, QPoint(0, 0)), sight_->size());
}

void ThemeTileGrid::fill() {
    // A hidden grid makes no tiles; showEvent calls again once it is visible.
    if (!isVisible()) return;
    const QRect sight = inSight();
    // A screen's worth above and below is made ahead, so a scroll shows tiles, not gaps.
    const QRect near = sight.isEmpty() ? QRect() : sight.adjusted(0, -sight.height(), 0, sight.height());
    const int pitch = cellRect(0).height() + rowGap;
    // With a pitch of 120 and 300 pixels in view from y = 600, near spans 300 to 1199: rows 2 to
    // 9, so cells 10 up to but not including 50, cut to the number of themes.
    const auto rowAt = [&](int y) { return qsizetype(std::max(0, y - endInset) / pitch); };
    const qsizetype first = near.isEmpty() ? 0 : std::min(themes_.size(), rowAt(near.top()) * columns);
    const qsizetype last = near.isEmpty() ? 0 : std::min(themes_.size(), (rowAt(near.bottom()) + 1) * columns);
    for (auto made = tiles_.begin(); made != tiles_.end();) {
        if (made->first >= first && made->first < last) {
            ++made;
            continue;
        }
        made->second->hide();
        made->second->deleteLater();
        made = tiles_.erase(made);
    }
    for (qsizetype cell = first; cell < last; ++cell) {
        // For a new cell operator[] puts in a null entry, which the test below takes as the sign
        // to make the tile; a tile already there is kept and just placed again.
        ThemeTileButton*& tile = tiles_[cell];
        if (!tile) {
            const QString name = themes_[cell].name;
            tile = new ThemeTileButton(
                themes_[cell], name == selected_, onEdit_, onDelete_,
                [model = &model_, name] { model->selectTheme(name); }, this);
            tile->show();
        }
        tile->setGeometry(cellRect(cell));
    }
}

void ThemeTileGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fill();
}

void ThemeTileGrid::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    fill();
}

void ThemeTileGrid::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!sight_) {
        // The grid and every widget between it and the scroll area's viewport move it in sight
        // when they move or change their size; the scrolled content moves on every scroll.
        for (QWidget* above = parentWidget(); above; above = above->parentWidget()) {
            auto* area = qobject_cast<QAbstractScrollArea*>(above->parentWidget());
            // Done before the test, so that the viewport is watched too: its own resize changes
            // what is in sight.
            above->installEventFilter(this);
            if (area && area->viewport() == above) {
                sight_ = above;
                break;
            }
        }
    }
    fill();
}

bool ThemeTileGrid::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) fill();
    return QWidget::eventFilter(watched, event);
}
