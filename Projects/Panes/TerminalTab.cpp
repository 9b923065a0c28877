/*
 * Draws one tab of a strip as a capsule with an icon, origin, title and close area, and turns
 * mouse input into select, rename, close, menu and drag actions. What it shows comes from state_:
 * setState() swaps that in, rebuilds the icon only when its inputs changed, then calls refresh(),
 * which pushes texts, colours and tooltips to the children. Hover and ink changes go through
 * refresh() too. The fill and border are computed from state_ and the hover animation at each
 * paint.
 */
#include "Projects/Panes/TerminalTab.h"

#include "FileIcons/FileIconView.h"
#include "Projects/Artwork/ProjectRow.h"
#include "Projects/Panes/TabDragging.h"
#include "TolvaUI/Agents/AgentMark.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/PlainToolTip.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using ControlPainting::withOpacity;

namespace {

constexpr int spacing = 4;
constexpr int leadingPadding = 10;
constexpr int trailingPadding = 5;
constexpr int iconSize = 16;
constexpr int originMaximumWidth = 96;
constexpr double fontSize = 12;  // the callout size
constexpr int closeSide = 16;
constexpr int unsavedMark = 7;
constexpr double sleepingOpacity = 0.45;
constexpr double inactiveSelectedText = 0.7;
constexpr double activeSelectedFill = 0.11;
constexpr double inactiveSelectedFill = 0.05;
constexpr double hoverFill = 0.05;
constexpr double activeSelectedBorder = 0.07;

bool isDocument(const SidebarItem& item) { return item.kind == SidebarItem::Kind::document; }

}  // namespace

// One line of text, cut at the tail when narrower than it needs.
class TabText final : public QWidget {
public:
    explicit TabText(QWidget* parent) : QWidget(parent) {
        // Mouse events pass through to the tab, which handles clicks and drags.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    void set(const QString& text, const QColor& color, bool isItalic) {
        QFont shown = font();
        shown.setItalic(isItalic);
        // refresh() runs on every hover and ink change; unchanged text returns before a new layout
        // and repaint are asked for.
        if (text == text_ && color == color_ && shown == font()) return;
        text_ = text;
        color_ = color;
        setFont(shown);
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text_) + 1, fontMetrics().height()}; }
    // A minimum width of 0 lets the layout squeeze the text below its hint; paintEvent() then
    // elides it.
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(color_);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text_, Qt::ElideRight, width()));
    }

private:
    QString text_;
    QColor color_;
};

// Where the close button and the unsaved mark share one place: the mark at rest, the
// button while the pointer is over the tab.
class TabCloseArea final : public QWidget {
public:
    explicit TabCloseArea(QWidget* parent)
        : QWidget(parent), button_(new QuietIconButton(QStringLiteral("xmark"), closeSide, this)) {
        button_->setFixedSize(closeSide, closeSide);
    }
    QuietIconButton* button() const { return button_; }
    bool showsMark() const { return showsMark_; }

    void set(bool canClose, bool isModified, bool isHovering, const QString& closeLabel) {
        // The area keeps its full 16 while the tab can be closed, hovered or not, so the title
        // does not shift when the button appears. Without a button the mark alone needs 7, and
        // with neither the area shrinks to 0.
        const int side = canClose ? closeSide : (isModified ? unsavedMark : 0);
        setFixedSize(side, side);
        button_->setVisible(canClose && isHovering);
        button_->setToolTip(closeLabel);
        button_->setAccessibleName(closeLabel);
        showsMark_ = isModified && !isHovering;
        const QString mark = QStringLiteral("Unsaved changes");
        setToolTip(showsMark_ ? mark : QString());
        setAccessibleName(showsMark_ ? mark : QString());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!showsMark_) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ViewEnvironment::ink(*this, InkLevel::secondary));
        // Centred whatever the side: in an area of 16 the dot runs from 4.5 to 11.5, and an area
        // of 7 it fills.
        const QRectF dot(QRectF(rect()).center() - QPointF(unsavedMark / 2.0, unsavedMark / 2.0),
                         QSizeF(unsavedMark, unsavedMark));
        painter.drawEllipse(dot);
    }

private:
    QuietIconButton* button_;
    bool showsMark_ = false;
};

TerminalTab::TerminalTab(State state, QWidget* parent)
    : HoverTracked(parent), state_(std::move(state)), hover_(Style::Quiet::hoverDuration, *this) {
    setAttribute(Qt::WA_Hover);
    setFont(ControlPainting::designFont(font(), fontSize));
    setFixedHeight(height);
    setMaximumWidth(maximumWidth);
    // Tabs keep their width; a row too long for the strip scrolls.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(leadingPadding, 0, trailingPadding, 0);
    row_->setSpacing(spacing);
    origin_ = new TabText(this);
    origin_->setMaximumWidth(originMaximumWidth);
    title_ = new TabText(this);
    closeArea_ = new TabCloseArea(this);
    connect(closeArea_->button(), &QAbstractButton::clicked, this, &TerminalTab::closeRequested);
    row_->addWidget(origin_);
    row_->addWidget(title_, 1);
    row_->addWidget(closeArea_);
    // rebuildIcon() needs row_, and refresh() needs both texts and the close area, so these calls
    // come last.
    rebuildIcon();
    refresh();
}

void TerminalTab::setState(State state) {
    if (state == state_) return;
    const SidebarItem& was = state_.tab;
    const SidebarItem& now = state.tab;
    // `was` and `now` refer into state_ and `state`, so the comparison must finish before the move
    // below. A change of title or selection alone leaves the icon widget in place.
    const bool iconChanged = was.agent != now.agent || was.status != now.status || was.isUnread != now.isUnread ||
                             was.isSleeping != now.isSleeping || was.fileIcon != now.fileIcon ||
                             was.symbol != now.symbol;
    state_ = std::move(state);
    if (iconChanged) rebuildIcon();
    refresh();
}

// An agent wins over a file icon, and a file icon over a symbol; with none of them the terminal
// symbol shows.
void TerminalTab::rebuildIcon() {
    delete icon_;
    const SidebarItem& item = state_.tab;
    if (item.agent) {
        auto* avatar = new AgentAvatar(*item.agent, item.status, !item.isUnread, iconSize, IndicatorClock::shared(),
                                       InterfaceStyle::shared(), this);
        if (item.isSleeping) {
            auto* faded = new QGraphicsOpacityEffect(avatar);
            faded->setOpacity(sleepingOpacity);
            avatar->setGraphicsEffect(faded);
        }
        icon_ = avatar;
    } else if (item.fileIcon) {
        icon_ = new FileIconView(FileIconView::Kind::file(*item.fileIcon), iconSize, this);
    } else {
        icon_ = new SymbolView(item.symbol.value_or(QStringLiteral("terminal")), iconSize, this);
    }
    // Presses on the icon must reach the tab, or they would neither select nor drag it.
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row_->insertWidget(0, icon_);
}

// Returning wins over closing, whatever the tab shows: with `returning` set to "Notes" the label
// is "Return to Notes".
QString TerminalTab::closeLabel(const State& state) {
    if (state.returning) return QStringLiteral("Return to ") + *state.returning;
    return isDocument(state.tab) ? QStringLiteral("Close Tab") : QStringLiteral("Close Terminal");
}

// A subtitle replaces the title here: title "zsh", subtitle "~/src" and origin "Demo" give "Demo ·
// ~/src".
QString TerminalTab::toolTip(const SidebarItem& item) {
    const QString text = item.subtitle.value_or(item.title);
    return item.origin ? *item.origin + QStringLiteral(" · ") + text : text;
}

void TerminalTab::refresh() {
    const SidebarItem& item = state_.tab;
    origin_->setVisible(item.origin.has_value());
    origin_->set(item.origin.value_or(QString()), ViewEnvironment::ink(*this, InkLevel::tertiary), false);
    title_->set(item.title, textColor(), item.isPreview);
    closeArea_->set(state_.canClose, item.isModified, isHovering(), closeLabel(state_));
    setToolTip(plainToolTip(toolTip(item)));
    setAccessibleName(item.title);
    // Only sets where the hover fill is heading; fillOpacity() reads the current value at each
    // paint.
    hover_.setTarget(isHovering());
    updateGeometry();
    update();
}

bool TerminalTab::event(QEvent* event) {
    // The texts take the ink's colours: again whenever the ink changes.
    if (event->type() == ViewEnvironment::changeEvent()) refresh();
    return HoverTracked::event(event);
}

void TerminalTab::hoverChanged() { refresh(); }

QSize TerminalTab::sizeHint() const {
    // A longer title is cut, never the tab widened.
    return HoverTracked::sizeHint().boundedTo(QSize(maximumWidth, height));
}

// Selection overrides hover: a selected tab keeps its fill under the pointer. For other tabs the
// hover value scales the fill, so 0.5 gives 0.025.
double TerminalTab::fillOpacity() const {
    if (state_.isSelected) return state_.isActivePane ? activeSelectedFill : inactiveSelectedFill;
    return hoverFill * hover_.value();
}

double TerminalTab::borderOpacity() const {
    return state_.isSelected && state_.isActivePane ? activeSelectedBorder : 0;
}

QColor TerminalTab::textColor() const {
    const Ink ink = ViewEnvironment::ink(*this);
    if (!state_.isSelected) return ink.secondary;
    return state_.isActivePane ? ink.primary : withOpacity(ink.primary, inactiveSelectedText);
}

QWidget* TerminalTab::titleView() const { return title_; }

QuietIconButton* TerminalTab::closeButton() const { return closeArea_->button(); }

bool TerminalTab::showsUnsavedMark() const { return closeArea_->showsMark(); }

void TerminalTab::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = ViewEnvironment::ink(*this, InkLevel::primary);
    const QRectF capsule = QRectF(rect());
    const qreal radius = capsule.height() / 2;
    ControlPainting::fillRounded(painter, capsule, radius, withOpacity(primary, fillOpacity()));
    if (borderOpacity() > 0) {
        // Drawn inside the outline.
        painter.setPen(QPen(withOpacity(primary, borderOpacity()), 1));
        painter.setBrush(Qt::NoBrush);
        // Half of the 1-wide pen falls on each side of its path, so the path moves in by 0.5, and
        // the radius shrinks by the same amount to keep the curves parallel.
        painter.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    }
}

void TerminalTab::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return HoverTracked::mousePressEvent(event);
    // Selecting waits for the release, because the press may yet become a drag. mouseMoveEvent()
    // and mouseReleaseEvent() read this point and clear it.
    pressedAt_ = event->position().toPoint();
}

void TerminalTab::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedAt_ || !state_.isDraggable || !(event->buttons() & Qt::LeftButton)) return;
    // The distance is horizontal plus vertical: a move of 6 across and 5 down counts as 11 against
    // the platform's threshold.
    if ((event->position().toPoint() - *pressedAt_).manhattanLength() < QApplication::startDragDistance()) return;
    // Cleared before the drag, which blocks until it ends: a release arriving afterwards is then
    // no click, and further moves start no second drag.
    pressedAt_.reset();
    TabDragging::start(*this, state_.tab.id);
}

void TerminalTab::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return HoverTracked::mouseReleaseEvent(event);
    const bool clicked = pressedAt_ && rect().contains(event->position().toPoint());
    pressedAt_.reset();
    if (clicked) emit selectRequested();
}

// Qt sends press, release, double click, release. pressedAt_ is not set here, so the second
// release selects nothing: a double click gives one selectRequested() and one renameRequested().
void TerminalTab::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return HoverTracked::mouseDoubleClickEvent(event);
    emit renameRequested();
}

void TerminalTab::contextMenuEvent(QContextMenuEvent* event) { emit menuRequested(event->globalPos()); }
