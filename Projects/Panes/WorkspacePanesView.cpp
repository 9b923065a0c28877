/*
 * Keeps a tree of widgets in step with a pane layout. Changes made by the user go through edit,
 * which alters the layout, rebuilds the tree and announces the result. The rebuild finds pane and
 * split widgets by id and uses them again, so a pane keeps its content while the same tab stays
 * selected. During a tab drag the content area under the pointer works out a zone, which lights
 * either that pane's highlight or the one over the whole workspace; the drop then changes a copy
 * of the layout and hands it to edit.
 */
#include "Projects/Panes/WorkspacePanesView.h"

#include "Projects/Panes/PaneDividers.h"
#include "Projects/Panes/TabDragging.h"
#include "Projects/Panes/WorkspaceTabBar.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

using ControlPainting::withOpacity;

namespace {

constexpr double dividerLineOpacity = 0.12;
constexpr double highlightRadius = 6;
constexpr double highlightFill = 0.14;
constexpr double highlightBorder = 0.5;
constexpr double highlightBorderWidth = 1.5;
// An edge zone inside one pane is shown over half of it; an outer edge takes its share from the
// layout instead.
constexpr double paneEdgeShare = 0.5;
// A divider drag starts once the pointer has moved this far.
constexpr double dragThreshold = 1;

bool isHorizontal(PaneLayout::Axis axis) { return axis == PaneLayout::Axis::horizontal; }

// The 5-point band between two children of a split, with its hairline; dragging it
// changes the two neighbours' shares.
class PaneDivider final : public QWidget {
public:
    PaneDivider(SplitView& split, size_t index, PaneLayout::Axis axis)
        : QWidget(&split), split_(split), index_(index), axis_(axis) {
        setCursor(isHorizontal(axis) ? Qt::SplitHCursor : Qt::SplitVCursor);
        // A child made while its parent is already on screen stays hidden until shown, and
        // dividers are made again whenever the split changes shape.
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor line = withOpacity(ViewEnvironment::ink(*this, InkLevel::primary), dividerLineOpacity);
        // In a 5-point band the hairline runs from 2.5 - 0.5 = 2 to 3, so it covers one whole
        // point with 2 free on either side.
        if (isHorizontal(axis_))
            painter.fillRect(QRectF(width() / 2.0 - 0.5, 0, 1, height()), line);
        else
            painter.fillRect(QRectF(0, height() / 2.0 - 0.5, width(), 1), line);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) pressedAt_ = event->globalPosition();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!pressedAt_) return;
        // Measured in global coordinates because the divider itself moves during the drag, which
        // would shift local ones. The distance is the total since the press, as SplitView::resize
        // expects.
        const QPointF moved = event->globalPosition() - *pressedAt_;
        if (!isDragging_ && std::hypot(moved.x(), moved.y()) < dragThreshold) return;
        // Stays set until release, so a pointer that comes back to where it was pressed still
        // brings the shares back too.
        isDragging_ = true;
        split_.resize(index_, isHorizontal(axis_) ? moved.x() : moved.y());
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        if (isDragging_) split_.endDrag();
        pressedAt_.reset();
        isDragging_ = false;
    }

private:
    SplitView& split_;
    size_t index_;
    PaneLayout::Axis axis_;
    std::optional<QPointF> pressedAt_;
    bool isDragging_ = false;
};

// What the selected tab shows, and the drop target of the pane.
class PaneContentArea final : public QWidget {
public:
    PaneContentArea(PaneView& pane, QWidget* parent) : QWidget(parent), pane_(pane) {
        setAcceptDrops(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

protected:
    // Qt sends moves only to a widget that accepted the enter, so the enter gets the same answer
    // as a move.
    void dragEnterEvent(QDragEnterEvent* event) override { dragMoveEvent(event); }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (!TabDragging::offersTab(event->mimeData())) return event->ignore();
        pane_.hover(pane_.dropZone(event->position()));
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
    void dragLeaveEvent(QDragLeaveEvent*) override { pane_.hover(std::nullopt); }
    void dropEvent(QDropEvent* event) override {
        if (!TabDragging::offersTab(event->mimeData())) return event->ignore();
        const PaneDropZone zone = pane_.dropZone(event->position());
        // Qt sends no leave event after a drop, so the highlight has to be cleared here.
        pane_.hover(std::nullopt);
        if (const auto reference = TabDragging::reference(event->mimeData())) pane_.drop(reference->id, zone);
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }

private:
    PaneView& pane_;
};

}  // namespace

DropHighlightView::DropHighlightView(QWidget* parent) : QWidget(parent), easing_(new QVariantAnimation(this)) {
    // The highlight is raised above the widgets that take clicks and drops, so the pointer has to
    // pass through it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    easing_->setDuration(Style::Quiet::hoverDuration);
    easing_->setEasingCurve(QEasingCurve::OutQuad);
    easing_->setStartValue(0.0);
    easing_->setEndValue(1.0);
    connect(easing_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    hide();
}

QRectF DropHighlightView::target() const {
    if (!highlight_) return {};
    return dropHighlightRect(QSizeF(size()), highlight_->edge, highlight_->share);
}

void DropHighlightView::setHighlight(std::optional<DropHighlight> highlight) {
    // Drag moves repeat the same highlight many times; without this return each of them would
    // start the easing again.
    if (highlight == highlight_) return;
    // Ease from what shows now: a new highlight grows in from its own place.
    const double progress = easing_->state() == QAbstractAnimation::Running ? easing_->currentValue().toDouble() : 1;
    // Appearing from nothing, the highlight stands at 0 + (1 - 0) * 0.5 = 0.5 halfway. If it is
    // cleared then, the fade-out starts at 0.5 rather than jumping to 1.
    const double opacity = highlight_ ? fromOpacity_ + (1 - fromOpacity_) * progress : fromOpacity_ * (1 - progress);
    // Has to come before highlight_ is replaced, since shownRect reads the old one. On clearing,
    // from_ keeps the place where the rectangle fades out.
    from_ = highlight_ ? shownRect()
                       : (highlight ? dropHighlightRect(QSizeF(size()), highlight->edge, highlight->share) : QRectF());
    fromOpacity_ = opacity;
    highlight_ = std::move(highlight);
    // The widget stays visible from here on: once a fade-out has ended, shownRect is empty and
    // paintEvent draws nothing.
    setVisible(true);
    raise();
    // Starting a running animation does nothing, so it is stopped first to run from zero again.
    easing_->stop();
    easing_->start();
}

QRectF DropHighlightView::shownRect() const {
    const double progress = easing_->state() == QAbstractAnimation::Running ? easing_->currentValue().toDouble() : 1;
    if (!highlight_) return progress < 1 ? from_ : QRectF();
    const QRectF to = target();
    if (from_.isNull()) return to;
    // From x 0 and width 400 to x 200 and width 200, halfway gives x 100 and width 300, so the
    // right edge stays at 400 throughout.
    const auto mix = [progress](double a, double b) { return a + (b - a) * progress; };
    return {mix(from_.x(), to.x()), mix(from_.y(), to.y()), mix(from_.width(), to.width()),
            mix(from_.height(), to.height())};
}

void DropHighlightView::finishEasing() {
    // Reaching the full duration stops the animation, after which progress is read as 1
    // everywhere.
    if (easing_->state() == QAbstractAnimation::Running) easing_->setCurrentTime(easing_->duration());
}

void DropHighlightView::paintEvent(QPaintEvent*) {
    const double progress = easing_->state() == QAbstractAnimation::Running ? easing_->currentValue().toDouble() : 1;
    const double opacity = highlight_ ? fromOpacity_ + (1 - fromOpacity_) * progress : fromOpacity_ * (1 - progress);
    const QRectF shown = shownRect();
    if (shown.isEmpty() || opacity <= 0) return;
    const QColor accent = InterfaceStyle::shared().accentColor();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scales fill and border together: at 0.5 the fill's 0.14 comes out as 0.07 and the border's
    // 0.5 as 0.25.
    painter.setOpacity(opacity);
    QPainterPath shape;
    shape.addRoundedRect(shown, highlightRadius, highlightRadius);
    painter.fillPath(shape, withOpacity(accent, highlightFill));
    // The border lies inside the outline.
    const double inset = highlightBorderWidth / 2;
    // A pen is centred on its path. Moving the path in by 0.75 and cutting the radius to 5.25 puts
    // the outer side of the 1.5-point line on the fill's outline.
    painter.setPen(QPen(withOpacity(accent, highlightBorder), highlightBorderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(shown.adjusted(inset, inset, -inset, -inset), highlightRadius - inset,
                            highlightRadius - inset);
}

WorkspacePanesView::WorkspacePanesView(ProjectsModel& model, PaneLayout layout, const QList<SidebarItem>& items,
                                       Tabs* tabs, Actions actions, QWidget* parent)
    : QWidget(parent), model_(model), layout_(std::move(layout)), tabs_(tabs), actions_(std::move(actions)) {
    // Made first because refresh raises it. setItems then only stores the items, as there is no
    // root yet, and refresh builds the tree once.
    outerHighlight_ = new DropHighlightView(this);
    setItems(items);
    refresh();
}

WorkspacePanesView::~WorkspacePanesView() = default;

void WorkspacePanesView::setPaneLayout(PaneLayout layout) {
    // An owner that hands back the layout it was just told about ends here. A different layout is
    // shown but not announced, so the two sides can't keep calling each other.
    if (layout == layout_) return;
    layout_ = std::move(layout);
    refresh();
}

void WorkspacePanesView::setItems(const QList<SidebarItem>& items) {
    QList<SidebarItem> kept;
    QHash<QUuid, SidebarItem> byID;
    for (const SidebarItem& item : items) {
        if (byID.contains(item.id)) continue;
        byID.insert(item.id, item);
        kept.append(item);
    }
    // Compared after duplicates are dropped, and in order: a repeated item alone causes no
    // rebuild, a new order does.
    if (kept == items_) return;
    items_ = std::move(kept);
    itemsByID_ = std::move(byID);
    if (root_) refresh();
}

std::optional<SidebarItem> WorkspacePanesView::item(const QUuid& tab) const {
    const auto found = itemsByID_.constFind(tab);
    if (found == itemsByID_.cend()) return std::nullopt;
    return *found;
}

void WorkspacePanesView::setTabKinds(QHash<QUuid, QString> kinds) {
    // Only a tab that had a different kind before counts. After {A: x, B: y}, the kinds {A: z, C:
    // y} reload A alone: C is new, and B is forgotten.
    QSet<QUuid> changed;
    for (auto kind = kinds.cbegin(); kind != kinds.cend(); ++kind)
        if (const auto before = tabKinds_.constFind(kind.key()); before != tabKinds_.cend() && *before != *kind)
            changed.insert(kind.key());
    tabKinds_ = std::move(kinds);
    if (!changed.isEmpty()) reloadContent(changed);
}

// Only selected tabs have a view to replace; the content of the others is asked for when they are
// selected.
void WorkspacePanesView::reloadContent(const QSet<QUuid>& tabs) {
    for (const PaneLayout::Pane& pane : layout_.panes())
        if (PaneView* view = panes_.value(pane.id); view && pane.selected && tabs.contains(*pane.selected))
            view->setPane(pane, true);
}

QList<PaneView*> WorkspacePanesView::paneViews() const {
    // Follows the order of the layout, since a hash has no order to rely on.
    QList<PaneView*> views;
    for (const PaneLayout::Pane& pane : layout_.panes())
        if (PaneView* view = panes_.value(pane.id)) views.append(view);
    return views;
}

PaneView* WorkspacePanesView::paneView(const QUuid& pane) const { return panes_.value(pane); }

SplitView* WorkspacePanesView::splitView(const QUuid& split) const { return splits_.value(split); }

void WorkspacePanesView::refreshAccessories() {
    for (PaneView* view : std::as_const(panes_)) view->refreshAccessory();
}

// The tree is rebuilt before the signal goes out, so a listener that asks for paneViews finds
// widgets that match the layout it receives.
void WorkspacePanesView::edit(const std::function<void(PaneLayout&)>& change) {
    change(layout_);
    refresh();
    emit paneLayoutChanged(layout_);
}

// Takes each widget whose id is still in use out of the old maps and makes the missing ones. What
// is left in those maps afterwards is no longer part of the layout, and refresh disposes of it.
QWidget* WorkspacePanesView::build(const PaneLayout::Node& node, QHash<QUuid, PaneView*>& oldPanes,
                                   QHash<QUuid, SplitView*>& oldSplits) {
    if (const PaneLayout::Pane* pane = node.pane()) {
        if (panes_.contains(pane->id)) return nullptr;  // a repeated id shows once
        PaneView* view = oldPanes.take(pane->id);
        if (!view) view = new PaneView(*this, *pane, this);
        panes_.insert(pane->id, view);
        view->setPane(*pane, false);
        return view;
    }
    const PaneLayout::Split& split = *node.split();
    SplitView* view = oldSplits.take(split.id);
    if (!view) view = new SplitView(*this, this);
    splits_.insert(split.id, view);
    QList<QWidget*> children;
    // A repeated pane adds a null here, which keeps children and fractions matched by index.
    for (const PaneLayout::Node& child : split.children) children.append(build(child, oldPanes, oldSplits));
    view->setSplit(split, children);
    return view;
}

void WorkspacePanesView::refresh() {
    QHash<QUuid, PaneView*> oldPanes = std::exchange(panes_, {});
    QHash<QUuid, SplitView*> oldSplits = std::exchange(splits_, {});
    QWidget* root = build(layout_.root, oldPanes, oldSplits);
    if (root != root_) {
        // When a split shrinks to a single pane, that pane is still a child of the split view
        // deleted below; taking it out first keeps it from being deleted as well.
        root->setParent(this);
        root->setGeometry(rect());
        root->show();
        root_ = root;
    }
    // Gone panes may hold the source of a drag that is ending: hide now, delete later.
    for (PaneView* gone : std::as_const(oldPanes)) {
        gone->hide();
        // A gone pane may still sit inside a split that stays, so it is moved out until its
        // deletion comes.
        gone->setParent(this);
        gone->deleteLater();
    }
    for (SplitView* gone : std::as_const(oldSplits)) {
        gone->hide();
        gone->setParent(this);
        gone->deleteLater();
    }
    // A widget given a new parent lands on top of its siblings, so the highlight is lifted above
    // them again.
    outerHighlight_->raise();
}

void WorkspacePanesView::resizeEvent(QResizeEvent*) {
    // No layout manages these two; both fill the view and are sized by hand.
    if (root_) root_->setGeometry(rect());
    outerHighlight_->setGeometry(rect());
}

void WorkspacePanesView::setOuterDrop(std::optional<PaneLayout::Edge> edge) {
    if (edge == outerDrop_) return;
    outerDrop_ = edge;
    outerHighlight_->setGeometry(rect());
    if (edge)
        outerHighlight_->setHighlight(DropHighlight{edge, layout_.workspaceSplitFraction(*edge)});
    else
        outerHighlight_->setHighlight(std::nullopt);
}

SplitView::SplitView(WorkspacePanesView& panes, QWidget* parent) : QWidget(parent), panes_(panes) {}

void SplitView::setSplit(const PaneLayout::Split& split, const QList<QWidget*>& children) {
    // New fractions alone leave the dividers in place. A divider drag comes back here through edit
    // at every step, and deleting the dividers then would destroy the one whose mouse handler is
    // still running.
    const bool shapeChanged = split.axis != split_.axis || children != children_;
    split_ = split;
    if (shapeChanged) {
        children_ = children;
        for (QWidget* child : children_) {
            if (!child) continue;
            child->setParent(this);
            child->show();
        }
        qDeleteAll(dividers_);
        dividers_.clear();
        // Divider i stands before child i, so three children get dividers 1 and 2, stored at 0 and
        // 1 in dividers_.
        for (size_t i = 1; i < size_t(children_.size()); ++i) dividers_.append(new PaneDivider(*this, i, split_.axis));
    }
    place();
}

QList<QWidget*> SplitView::dividers() const { return dividers_; }

double SplitView::length() const { return isHorizontal(split_.axis) ? width() : height(); }

void SplitView::resizeEvent(QResizeEvent*) { place(); }

void SplitView::place() {
    const std::vector<double> lengths = PaneDividers::childLengths(length(), split_.fractions);
    double at = 0;
    for (qsizetype i = 0; i < children_.size(); ++i) {
        if (i > 0) {
            // Each edge is rounded from the exact running position, so neighbours meet without
            // gaps and errors don't add up. With two lengths of 97.5 in 200 points, the first
            // child covers 0 to 98, the divider 98 to 103 and the second child 103 to 200.
            const int start = int(std::lround(at));
            const int end = int(std::lround(at + PaneDividers::thickness));
            QWidget* divider = dividers_[i - 1];
            divider->setGeometry(isHorizontal(split_.axis) ? QRect(start, 0, end - start, height())
                                                           : QRect(0, start, width(), end - start));
            divider->raise();
            at += PaneDividers::thickness;
        }
        // A child beyond the lengths returned gets no room, rather than a read past the end.
        const double share = size_t(i) < lengths.size() ? lengths[i] : 0;
        const int start = int(std::lround(at));
        const int end = int(std::lround(at + share));
        if (QWidget* child = children_[i])
            child->setGeometry(isHorizontal(split_.axis) ? QRect(start, 0, end - start, height())
                                                         : QRect(0, start, width(), end - start));
        at += share;
    }
}

void SplitView::resize(size_t divider, double translation) {
    const double available = PaneDividers::availableLength(length(), split_.fractions.size());
    if (available <= 0) return;
    // The translation counts from the press. If the pointer is 10 and then 30 points away, the
    // divider should have moved 30; added to fractions already changed by the first step it would
    // come to 40.
    const std::vector<double> start = dragStart_.value_or(split_.fractions);
    dragStart_ = start;
    const std::vector<double> fractions = PaneDividers::resized(start, divider, translation, available);
    // This leads back through refresh to setSplit, which stores the new fractions in split_ and
    // places the children again.
    panes_.edit([&](PaneLayout& layout) { PaneDividers::apply(layout, split_.id, fractions); });
}

PaneView::PaneView(WorkspacePanesView& panes, const PaneLayout::Pane& pane, QWidget* parent)
    : QWidget(parent), panes_(panes), pane_(pane),
      clicks_({QEvent::MouseButtonPress, QEvent::MouseButtonDblClick}, [this](QObject& receiver, QEvent& event) {
          // The window is checked because a menu or dialog may lie over the pane, and a press
          // there doesn't count. Activation is queued since it rebuilds the tree, which shouldn't
          // happen while the press is being delivered; Qt drops the queued call if the pane is
          // deleted first.
          const auto& press = static_cast<const QMouseEvent&>(event);
          if (isVisible() && static_cast<const QWidget&>(receiver).window() == window() &&
              rect().contains(mapFromGlobal(press.globalPosition()).toPoint()))
              QMetaObject::invokeMethod(this, &PaneView::activatePane, Qt::QueuedConnection);
          // The press is only observed and still reaches the widget it was meant for.
          return false;
      }) {
    // The callbacks below outlive this call, so they hold a copy of the id and not the reference
    // to the pane.
    const QUuid id = pane.id;
    WorkspaceTabBar::Actions actions{
        panes.actions_.closeDocument,
        panes.actions_.pinDocument,
        [&panes, id](const QUuid& tab, qsizetype index) {
            panes.edit([&](PaneLayout& layout) { layout.move(tab, id, index); });
        },
        [&panes, id](const QUuid& tab, PaneLayout::Edge edge) {
            panes.edit([&](PaneLayout& layout) { layout.split(tab, id, edge); });
        },
        panes.actions_.newTerminal,
        [&panes](const QUuid& tab) { panes.edit([&](PaneLayout& layout) { layout.returnTab(tab); }); },
    };
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    tabBar_ = new WorkspaceTabBar(panes.model_, std::move(actions), {}, true, this);
    connect(tabBar_, &WorkspaceTabBar::selectionChosen, this,
            [&panes](const QUuid& tab) { panes.edit([&](PaneLayout& layout) { layout.select(tab); }); });
    stack->addWidget(tabBar_);
    contentArea_ = new PaneContentArea(*this, this);
    stack->addWidget(contentArea_, 1);
    // It is a child of the content area but not in its layout, so setPane and hover set its
    // geometry.
    highlight_ = new DropHighlightView(contentArea_);
}

PaneView::~PaneView() = default;

bool PaneView::showsTabBar() const {
    // One reason is enough. A lone pane with one tab still shows its strip when there is an
    // accessory, because the strip is where it sits.
    return panes_.layout_.panes().size() >= 2 || pane_.tabs.size() >= 2 || tabBar_->accessory();
}

void PaneView::setPane(const PaneLayout::Pane& pane, bool reload) {
    pane_ = pane;
    QList<SidebarItem> items;
    // A tab without a known item is left out of the strip but stays in the pane's layout.
    for (const QUuid& tab : pane_.tabs)
        if (const auto item = panes_.item(tab)) items.append(*item);
    tabBar_->setTabs(std::move(items));
    tabBar_->setSelection(pane_.selected);
    // A lone pane looks active whatever the layout names as active.
    tabBar_->setActive(pane_.id == panes_.layout_.activePane || panes_.layout_.panes().size() == 1);
    // Content is kept while the same tab stays selected, which is what lets refresh run at each
    // step of a drag. A selected tab without a view is asked for one again on every call.
    if (reload || pane_.selected != shownTab_ || (pane_.selected && !content_)) {
        shownTab_ = pane_.selected;
        // The old view goes before a new one is asked for. The QPointer turns null with it, so
        // content_ is empty when no tab is selected.
        delete content_.data();
        QWidget* accessory = nullptr;
        if (pane_.selected) {
            content_ = panes_.tabs_ ? panes_.tabs_->content(*pane_.selected) : nullptr;
            if (content_) contentArea_->layout()->addWidget(content_);
            if (panes_.tabs_) accessory = panes_.tabs_->accessory(*pane_.selected);
        }
        tabBar_->setAccessory(accessory);
    }
    // Comes after setAccessory, because showsTabBar looks at the accessory.
    tabBar_->setVisible(showsTabBar());
    highlight_->setGeometry(contentArea_->rect());
    // Content just added to the area would otherwise cover the highlight.
    highlight_->raise();
}

void PaneView::refreshAccessory() {
    // Presence is asked first, so an accessory is requested only when one is wanted and the strip
    // has none; one already there is kept.
    const bool wanted = pane_.selected && panes_.tabs_ && panes_.tabs_->hasAccessory(*pane_.selected);
    if (wanted == (tabBar_->accessory() != nullptr)) return;
    tabBar_->setAccessory(wanted ? panes_.tabs_->accessory(*pane_.selected) : nullptr);
    tabBar_->setVisible(showsTabBar());
}

PaneDropZone PaneView::dropZone(QPointF location) const {
    // The frame is the whole pane, strip included, in the workspace's coordinates, while location
    // is measured within the content area.
    const QRectF frame(mapTo(&panes_, QPoint(0, 0)), QSizeF(size()));
    const auto outer = PaneDropZone::outerEdges(frame, QSizeF(panes_.size()), panes_.layout_.panes().size());
    return PaneDropZone::resolve(location, QSizeF(contentArea_->size()), outer);
}

void PaneView::hover(std::optional<PaneDropZone> zone) {
    // Only one highlight has a target at a time: an outer zone clears the pane's own, and any
    // other zone, or none, clears the workspace's.
    if (zone && zone->kind == PaneDropZone::Kind::outer) {
        dropZone_.reset();
        panes_.setOuterDrop(zone->side);
    } else {
        dropZone_ = zone;
        panes_.setOuterDrop(std::nullopt);
    }
    // The content area may have been resized since setPane last ran.
    highlight_->setGeometry(contentArea_->rect());
    if (!dropZone_)
        highlight_->setHighlight(std::nullopt);
    else if (dropZone_->kind == PaneDropZone::Kind::edge)
        highlight_->setHighlight(DropHighlight{dropZone_->side, paneEdgeShare});
    else
        highlight_->setHighlight(DropHighlight{});
}

void PaneView::drop(const QUuid& tab, PaneDropZone zone) {
    // Holds the workspace and the pane's id rather than this view, so the callback doesn't need
    // the view to exist when it runs.
    TabDragging::afterDrop(panes_, [panes = &panes_, pane = pane_.id, tab, zone] {
        // The drop is tried on a copy, because edit announces a change even when there is none; if
        // it returns false, nothing is rebuilt or announced.
        PaneLayout changed = panes->paneLayout();
        if (zone.drop(changed, tab, pane)) panes->edit([&](PaneLayout& layout) { layout = changed; });
    });
}

void PaneView::activatePane() {
    // Every press inside the pane leads here, and without this return each one would rebuild the
    // tree and announce a layout.
    if (panes_.layout_.activePane == pane_.id) return;
    panes_.edit([id = pane_.id](PaneLayout& layout) { layout.activatePane(id); });
}
