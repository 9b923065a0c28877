/*
 * Lays out a pane's tabs in a scrollable row and keeps one view per distinct tab id in step with
 * the list it is given. Changes of tabs, selection or active state run through rebuildTabs, which
 * reuses views by id. The views' geometry comes back through eventFilter into layout_, and that
 * shared record of frames, scroll position and wheel use decides where to scroll, where a drop
 * lands and where the marker stands. Scrolling moves the hidden horizontal scroll bar, whose
 * signals in turn drive the fading of the row's ends. User actions leave through actions_ or as
 * requests and calls on the model.
 */
#include "Projects/Panes/WorkspaceTabBar.h"

#include "TolvaUI/ShowInFiles.h"
#include "Projects/Sidebar/MoveToProjectMenu.h"
#include "Projects/ProjectsModel.h"
#include "Projects/Panes/TabDragging.h"
#include "Projects/Panes/TerminalTab.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/DesktopWords.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QClipboard>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

namespace {

constexpr int verticalPadding = 5;
constexpr int spacing = 4;
constexpr int rowPadding = 8;
constexpr int newTerminalSide = 24;
constexpr int trailingPadding = 12;
constexpr int besideAccessory = 4;
constexpr int markerWidth = 2;
// The width in pixels over which a hidden end of the row fades out; refreshFade needs room for two
// of them.
constexpr double fadeWidth = 16;
constexpr int fadeDuration = 150;
constexpr int revealDuration = 250;
constexpr int wheelDuration = 200;

bool isDocument(const SidebarItem& item) { return item.kind == SidebarItem::Kind::document; }

// The accent capsule between two tabs where a dragged tab would land.
class InsertionMarker final : public QWidget {
public:
    explicit InsertionMarker(QWidget* parent) : QWidget(parent) {
        // Mouse events pass through to the tab beneath, so the marker never takes a click. It
        // starts hidden, and placeMarker shows it once there is a drop index.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        const QRectF shape(rect());
        // Half the width as the radius makes the short ends round: a marker 2 pixels wide gets a
        // radius of 1.
        capsule.addRoundedRect(shape, shape.width() / 2, shape.width() / 2);
        painter.fillPath(capsule, InterfaceStyle::shared().accentColor());
    }
};

}  // namespace

// The sideways-scrolling area of the tabs, and the row's drop target.
class TabArea final : public QScrollArea {
public:
    TabArea(WorkspaceTabBar& bar, QWidget* parent) : QScrollArea(parent), bar_(bar) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        viewport()->setAutoFillBackground(false);
    }

protected:
    // Entering counts as a first move. Qt sends no further moves to a target that leaves the enter
    // event unaccepted, so the same test has to answer both.
    void dragEnterEvent(QDragEnterEvent* event) override { dragMoveEvent(event); }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (!bar_.dragMoved(event->mimeData(), event->position())) return event->ignore();
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
    void dragLeaveEvent(QDragLeaveEvent*) override { bar_.dragLeft(); }
    void dropEvent(QDropEvent* event) override {
        if (!bar_.dropped(event->mimeData(), event->position())) return event->ignore();
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }

private:
    WorkspaceTabBar& bar_;
};

WorkspaceTabBar::WorkspaceTabBar(ProjectsModel& model, Actions actions, QSet<QUuid> fixedTabs, bool allowsDragging,
                                 QWidget* parent, Platform::MainExecutor& executor)
    : QWidget(parent), model_(model), actions_(std::move(actions)), fixedTabs_(std::move(fixedTabs)),
      allowsDragging_(allowsDragging), executor_(executor), scrolling_(new QVariantAnimation(this)),
      fading_(new QVariantAnimation(this)) {
    auto* strip = new QHBoxLayout(this);
    strip->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    strip->setSpacing(0);

    area_ = new TabArea(*this, this);
    row_ = new QWidget;
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(rowPadding, 0, rowPadding, 0);
    rowLayout_->setSpacing(spacing);
    // The stretch stays the last item: rebuildTabs inserts views at indexes from 0 up, so the tabs
    // gather at the leading end instead of spreading over the row.
    rowLayout_->addStretch(1);
    area_->setWidget(row_);
    // The strip's background shows through the row.
    row_->setAutoFillBackground(false);
    area_->setFixedHeight(TerminalTab::height);
    // A scroll area receives its drag events through the viewport, so drops are switched on there.
    area_->viewport()->setAcceptDrops(bool(actions_.dropTab));
    // A child of the row but not in its layout: it scrolls along with the tabs and is positioned
    // by hand in row coordinates.
    marker_ = new InsertionMarker(row_);
    strip->addWidget(area_, 1);
    strip->addSpacing(spacing);

    newTerminalButton_ = new QuietIconButton(QStringLiteral("plus"), newTerminalSide, this);
    newTerminalButton_->setFixedSize(newTerminalSide, newTerminalSide);
    newTerminalButton_->setToolTip(QStringLiteral("New Terminal"));
    newTerminalButton_->setAccessibleName(QStringLiteral("New Terminal"));
    connect(newTerminalButton_, &QAbstractButton::clicked, this, &WorkspaceTabBar::newTerminalTapped);
    strip->addWidget(newTerminalButton_);
    trailing_ = new QHBoxLayout;
    trailing_->setSpacing(0);
    strip->addLayout(trailing_);
    // Without an accessory this still adds the padding at the trailing end, which nothing else in
    // the constructor does.
    setAccessory(nullptr);

    fade_ = new QGraphicsOpacityEffect(area_);
    // A graphics effect makes the area paint through an offscreen picture, so it stays off until
    // refreshFade finds an end to fade.
    fade_->setEnabled(false);
    area_->setGraphicsEffect(fade_);
    fading_->setDuration(fadeDuration);
    fading_->setEasingCurve(QEasingCurve::OutQuad);
    // One animation drives both ends: x is the fade of the leading end and y that of the trailing
    // one, each from 0 to 1.
    connect(fading_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shownFade_ = value.toPointF();
        refreshFade();
    });
    scrolling_->setEasingCurve(QEasingCurve::OutCubic);
    connect(scrolling_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { area_->horizontalScrollBar()->setValue(qRound(value.toDouble())); });

    QScrollBar* bar = area_->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &WorkspaceTabBar::scrollGeometryChanged);
    connect(bar, &QScrollBar::rangeChanged, this, &WorkspaceTabBar::scrollGeometryChanged);
    // The viewport is watched for resizes, which change what is visible even when the scroll bar's
    // value stays the same.
    area_->viewport()->installEventFilter(this);
    wheel_ = std::make_unique<WheelScrollsHorizontally>(*area_, [this](double delta) { wheelScrolled(delta); });
}

WorkspaceTabBar::~WorkspaceTabBar() = default;

QScrollArea* WorkspaceTabBar::tabArea() const { return area_; }

TerminalTab* WorkspaceTabBar::tabView(const QUuid& tab) const { return views_.value(tab); }

QList<QUuid> WorkspaceTabBar::tabIDs() const {
    QList<QUuid> ids;
    for (const SidebarItem& item : tabs_) ids.append(item.id);
    return ids;
}

void WorkspaceTabBar::setTabs(QList<SidebarItem> tabs) {
    if (tabs == tabs_) return;
    tabs_ = std::move(tabs);
    rebuildTabs();
}

void WorkspaceTabBar::setSelection(std::optional<QUuid> selection) {
    // A tab picked by clicking has already set selection_, so an owner that answers
    // selectionChosen by passing the same id back ends here, without another rebuild or scroll.
    if (selection == selection_) return;
    selection_ = std::move(selection);
    rebuildTabs();
    scrollTo(selection_, true);
}

void WorkspaceTabBar::setActive(bool isActive) {
    if (isActive == isActive_) return;
    isActive_ = isActive;
    rebuildTabs();
}

void WorkspaceTabBar::setAccessory(QWidget* accessory) {
    // The strip owns the accessory, so a replaced one is deleted. accessory_ is a QPointer and
    // turns null if the widget was destroyed elsewhere, which avoids a second delete; passing the
    // current accessory again keeps it.
    if (accessory_ && accessory_ != accessory) delete accessory_.data();
    // Emptying the layout deletes its items, meaning the spacers and the wrapper around a widget,
    // but not the widget itself. The gaps are then built afresh below.
    accessory_ = accessory;
    while (QLayoutItem* item = trailing_->takeAt(0)) delete item;
    // With an accessory the row ends in 4 pixels, the accessory and 12 pixels; without one, in 12
    // pixels alone.
    trailing_->addSpacing(accessory ? besideAccessory : trailingPadding);
    if (!accessory) return;
    accessory->setParent(this);
    trailing_->addWidget(accessory);
    trailing_->addSpacing(trailingPadding);
    accessory->show();
}

std::optional<QString> WorkspaceTabBar::returning(const SidebarItem& item) const {
    // A value here means that closing the tab sends it back to its origin instead, as closeTab
    // does.
    if (isDocument(item) || !actions_.returnTab) return std::nullopt;
    return item.origin;
}

// Views are moved from views_ to kept one by one, so whatever is left in views_ after the loop
// belongs to tabs that are gone. Reusing a view by its id keeps the widget, its connections and
// its event filter.
void WorkspaceTabBar::rebuildTabs() {
    QHash<QUuid, TerminalTab*> kept;
    int index = 0;
    for (const SidebarItem& item : tabs_) {
        // The first of two items with the same id wins. The second would no longer find a view in
        // views_ and would create another one for the same tab.
        if (kept.contains(item.id)) continue;
        const bool isFixed = fixedTabs_.contains(item.id);
        // A fixed tab gets false for both of the last two flags; the very last one also depends on
        // allowsDragging_.
        TerminalTab::State state{item,     selection_ == item.id,      isActive_, returning(item),
                                 !isFixed, !isFixed && allowsDragging_};
        TerminalTab* view = views_.take(item.id);
        if (view) {
            view->setState(std::move(state));
        } else {
            view = new TerminalTab(std::move(state), row_);
            // The handlers capture the id, not the item: a reused view outlives many changes of
            // its item, so they look the current one up in tabs_ and do nothing if it has left.
            const QUuid id = item.id;
            connect(view, &TerminalTab::selectRequested, this, [this, id] {
                // The selection is stored before the signal, so slots already read the new one. No
                // scroll is requested here.
                selection_ = id;
                rebuildTabs();
                emit selectionChosen(id);
            });
            connect(view, &TerminalTab::renameRequested, this, [this, id] {
                for (const SidebarItem& each : tabs_)
                    if (each.id == id) return renameTab(each);
            });
            connect(view, &TerminalTab::closeRequested, this, [this, id] {
                for (const SidebarItem& each : tabs_)
                    if (each.id == id) return closeTab(each);
            });
            connect(view, &TerminalTab::menuRequested, this, [this, id](QPoint at) {
                for (const SidebarItem& each : tabs_)
                    if (each.id == id)
                        if (const auto menu = tabMenu(each)) menu->exec(at);
            });
            view->installEventFilter(this);
        }
        // Inserting a view that is already in the layout moves it, so the row takes the order of
        // tabs_ even when tabs were only rearranged.
        rowLayout_->insertWidget(index++, view);
        view->show();
        kept.insert(item.id, view);
    }
    for (TerminalTab* gone : std::as_const(views_)) {
        // A frame left behind would still count when layout_ works out insertion points and scroll
        // targets.
        layout_.frames.remove(gone->state().tab.id);
        gone->removeEventFilter(this);
        // It may be the source of the drag that is ending.
        gone->hide();
        gone->deleteLater();
    }
    views_ = std::move(kept);
    // The order or number of tabs may have changed under a hovering drag, which moves the place
    // its index stands for.
    placeMarker();
}

bool WorkspaceTabBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == area_->viewport()) {
        if (event->type() == QEvent::Resize) scrollGeometryChanged();
    } else if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
        // The view must still be the one registered for its id, so a late event from a retired
        // view cannot bring back its old frame. The geometry is relative to the row, as the
        // marker's is.
        if (auto* tab = qobject_cast<TerminalTab*>(watched); tab && views_.value(tab->state().tab.id) == tab)
            tabFrameChanged(tab->state().tab.id, QRectF(tab->geometry()));
    }
    return QWidget::eventFilter(watched, event);
}

void WorkspaceTabBar::tabFrameChanged(const QUuid& tab, const QRectF& frame) {
    // No earlier frame means that the tab has just been laid out. The selected tab is then
    // revealed even after a wheel turn, because setSelection may have asked for it before it had a
    // place.
    const std::optional<QRectF> before =
        layout_.frames.contains(tab) ? std::optional(layout_.frames.value(tab)) : std::nullopt;
    // Stored before the marker and the scroll below, since both are computed from layout_.
    layout_.frames.insert(tab, frame);
    placeMarker();
    // The selected tab stays in view as tabs come, go and resize around it, unless the
    // wheel took the row elsewhere since.
    if (tab == selection_ && before != frame && (!before || !layout_.wheel)) scrollTo(selection_, true);
}

void WorkspaceTabBar::scrollGeometryChanged() {
    const TabScrollGeometry geometry{double(area_->horizontalScrollBar()->value()), double(row_->width()),
                                     double(area_->viewport()->width()), 0, 0};
    // The new geometry is stored before scrollTo runs. An immediate scroll changes the bar's value
    // and so enters this method again; that inner call compares against the stored widths, finds
    // them unchanged and does not scroll once more.
    const std::optional<TabScrollGeometry> old = std::exchange(layout_.scroll, geometry);
    // A narrower view, or a row that grew or shrank, may leave the selected tab out of sight;
    // the row may also settle after the tab's frame was seen, which the earlier reveal clamped to.
    if (old && (geometry.containerWidth < old->containerWidth ||
                (geometry.contentWidth != old->contentWidth && !layout_.wheel)))
        scrollTo(selection_, false);
    const ScrollEdges edges = ScrollEdges::of(geometry);
    if (edges == edges_) return;
    edges_ = edges;
    fading_->stop();
    // Starting from the fade shown now lets a change of direction halfway continue smoothly
    // instead of jumping.
    fading_->setStartValue(shownFade_);
    // An end with hidden tabs fades fully, to 1; an end scrolled all the way fades back to 0.
    fading_->setEndValue(QPointF(edges.leadingHidden ? 1 : 0, edges.trailingHidden ? 1 : 0));
    fading_->start();
}

void WorkspaceTabBar::refreshFade() {
    const double width = area_->width();
    const bool fades = shownFade_.x() > 0 || shownFade_.y() > 0;
    // The two fades take 16 pixels each, so at 32 pixels or less their gradient stops would meet
    // or cross and the mask is left off.
    fade_->setEnabled(fades && width > 2 * fadeWidth);
    if (!fade_->isEnabled()) return;
    QLinearGradient mask(0, 0, width, 0);
    const auto clear = [](double hidden) { return QColor::fromRgbF(0, 0, 0, float(1 - hidden)); };
    // The mask's alpha is the opacity of the area. With no insets and a width of 400 the stops lie
    // at 0, 0.04, 0.96 and 1: a fully hidden leading end is transparent at 0 and opaque from pixel
    // 16 on.
    mask.setColorAt(edges_.leadingInset / width, clear(shownFade_.x()));
    mask.setColorAt((edges_.leadingInset + fadeWidth) / width, Qt::black);
    mask.setColorAt(1 - (edges_.trailingInset + fadeWidth) / width, Qt::black);
    mask.setColorAt(1 - edges_.trailingInset / width, clear(shownFade_.y()));
    fade_->setOpacityMask(mask);
}

double WorkspaceTabBar::scrollOffset() const { return area_->horizontalScrollBar()->value(); }

double WorkspaceTabBar::scrollTarget() const {
    if (scrolling_->state() == QAbstractAnimation::Running) return scrolling_->endValue().toDouble();
    return scrollOffset();
}

void WorkspaceTabBar::finishScrolling() {
    // Jumping to the end applies the final offset. This comes before the fade, because reaching
    // that offset can start a new fade, which the next line then completes as well.
    if (scrolling_->state() == QAbstractAnimation::Running) scrolling_->setCurrentTime(scrolling_->duration());
    fading_->setCurrentTime(fading_->duration());
}

void WorkspaceTabBar::setScrollPosition(double offset, int milliseconds) {
    // A running scroll is stopped first, or its next step would overwrite the position set here.
    scrolling_->stop();
    if (milliseconds == 0) {
        area_->horizontalScrollBar()->setValue(qRound(offset));
        return;
    }
    scrolling_->setDuration(milliseconds);
    // Starts from where the bar stands, so a new target in mid-scroll bends the movement without a
    // jump. The bar itself clamps values outside its range.
    scrolling_->setStartValue(double(area_->horizontalScrollBar()->value()));
    scrolling_->setEndValue(offset);
    scrolling_->start();
}

void WorkspaceTabBar::scrollTo(const std::optional<QUuid>& tab, bool animated) {
    if (const auto target = layout_.reveal(tab)) setScrollPosition(*target, animated ? revealDuration : 0);
}

void WorkspaceTabBar::wheelScrolled(double delta) {
    // The time goes in from executor_, not from a clock read here. Turns in quick succession each
    // restart the short scroll towards the newest target.
    if (const auto target = layout_.wheelScrolled(delta, executor_.now())) setScrollPosition(*target, wheelDuration);
}

void WorkspaceTabBar::setDropIndex(std::optional<qsizetype> index) {
    if (index == dropIndex_) return;
    dropIndex_ = index;
    placeMarker();
}

void WorkspaceTabBar::placeMarker() {
    // Without an index, or when layout_ has no position for it, x is empty and the marker hides.
    const auto x = dropIndex_ ? layout_.insertionX(tabIDs(), *dropIndex_) : std::nullopt;
    marker_->setVisible(x.has_value());
    if (!x) return;
    // Centred on the insertion point: at x 100 the marker covers pixels 99 and 100. Raising it
    // keeps it above tabs created later, which are stacked on top of older children.
    marker_->setGeometry(qRound(*x) - markerWidth / 2, 0, markerWidth, row_->height());
    marker_->raise();
}

bool WorkspaceTabBar::dragMoved(const QMimeData* data, QPointF location) {
    if (!actions_.dropTab || !TabDragging::offersTab(data)) return false;
    // The location is relative to the viewport, as the drag event reports it. A nudge is applied
    // at once rather than animated, since moves arrive in a stream and each would restart the
    // animation.
    setDropIndex(layout_.insertionIndex(tabIDs(), location.x()));
    if (const auto nudged = layout_.nudged(location.x())) setScrollPosition(*nudged, 0);
    return true;
}

void WorkspaceTabBar::dragLeft() { setDropIndex(std::nullopt); }

bool WorkspaceTabBar::dropped(const QMimeData* data, QPointF location) {
    if (!actions_.dropTab || !TabDragging::offersTab(data)) return false;
    // The index of the moment of the drop, whatever scrolls before the edit runs.
    const qsizetype index = layout_.insertionIndex(tabIDs(), location.x());
    // The marker goes before the edit, which TabDragging::afterDrop runs. If no reference can be
    // read the drop still counts as taken, but nothing is moved.
    setDropIndex(std::nullopt);
    if (const auto reference = TabDragging::reference(data))
        TabDragging::afterDrop(*this, [this, id = reference->id, index] { actions_.dropTab(id, index); });
    return true;
}

void WorkspaceTabBar::newTerminalTapped() {
    // A handler given by the owner replaces the default. Otherwise the call is queued until the
    // click has been handled, with the selection of this moment and a guard in case the model is
    // gone by then.
    if (actions_.newTerminal) return actions_.newTerminal();
    QMetaObject::invokeMethod(
        &model_,
        [model = QPointer(&model_), selection = selection_] {
            if (model) model->newTerminalBeside(selection);
        },
        Qt::QueuedConnection);
}

void WorkspaceTabBar::renameTab(const SidebarItem& item) {
    if (fixedTabs_.contains(item.id)) return;
    // Documents have no name to edit here, so a rename request pins them instead.
    if (isDocument(item)) {
        if (actions_.pinDocument) actions_.pinDocument(item.id);
        return;
    }
    model_.setRenameRequest(RenameRequest{item.id});
}

void WorkspaceTabBar::closeTab(const SidebarItem& item) {
    // The order decides what closing means: a document is closed through its action, a tab with an
    // origin goes back there, and the rest becomes a close request marked as not yet confirmed.
    if (isDocument(item)) {
        if (actions_.closeDocument) actions_.closeDocument(item.id);
    } else if (returning(item)) {
        actions_.returnTab(item.id);
    } else {
        model_.setCloseRequest(CloseRequest{{item.id}, false});
    }
}

std::unique_ptr<QMenu> WorkspaceTabBar::tabMenu(const SidebarItem& item) {
    if (fixedTabs_.contains(item.id)) return nullptr;
    auto menu = std::make_unique<QMenu>();
    const QUuid id = item.id;
    // Splitting moves a tab to a new side, which makes sense if another tab stays behind.
    if (actions_.splitTab && tabs_.size() > 1) {
        menu->addAction(QStringLiteral("Split Right"), this,
                        [this, id] { actions_.splitTab(id, PaneLayout::Edge::trailing); });
        menu->addAction(QStringLiteral("Split Down"), this,
                        [this, id] { actions_.splitTab(id, PaneLayout::Edge::bottom); });
        menu->addSeparator();
    }
    if (isDocument(item)) {
        if (item.isPreview)
            menu->addAction(QStringLiteral("Keep Open"), this, [this, id] {
                if (actions_.pinDocument) actions_.pinDocument(id);
            });
        if (item.directory)
            menu->addAction(QStringLiteral("Copy Path"), this, [path = *item.directory] {
                QGuiApplication::clipboard()->clear();
                QGuiApplication::clipboard()->setText(path);
            });
        menu->addSeparator();
        menu->addAction(QStringLiteral("Close Tab"), this, [this, id] {
            if (actions_.closeDocument) actions_.closeDocument(id);
        });
        return menu;
    }
    const std::optional<Session> session = model_.session(id);
    // A tab that is no session in the model gets a menu with the split items at most, possibly an
    // empty one.
    if (!session) return menu;
    menu->addAction(QStringLiteral("Rename Terminal…"), this,
                    [this, id] { model_.setRenameRequest(RenameRequest{id}); });
    menu->addSeparator();
    // The handler holds a copy of the session, so the new terminal opens in the same folder,
    // project and task even if the original closes first. Its id is made when the queued call
    // runs.
    menu->addAction(QStringLiteral("New Terminal Here"), this, [this, found = *session] {
        QMetaObject::invokeMethod(
            &model_,
            [model = QPointer(&model_), found] {
                if (model) model->addSession(found.directoryURL(), found.projectID, found.task, QUuid::createUuid());
            },
            Qt::QueuedConnection);
    });
    const std::optional<Project> project = model_.project(session->projectID);
    // The folder of a remote project is not on this computer, so the item is left out. A session
    // whose project is unknown counts as local.
    if (!project || !project->isRemote())
        menu->addAction(DesktopWords::showInFiles(), this,
                        [directory = session->directory] { ShowInFiles::reveal(directory); });
    // QMenu does not take ownership of a submenu added this way; the parent passed here makes it
    // die with the menu.
    menu->addMenu(new MoveToProjectMenu(model_, *session, menu.get()));
    menu->addSeparator();
    if (actions_.returnTab && item.origin)
        menu->addAction(QStringLiteral("Return to ") + *item.origin, this, [this, id] { actions_.returnTab(id); });
    // Unlike closeTab, this asks to close the terminal even when the tab could be returned.
    menu->addAction(QStringLiteral("Close Terminal"), this,
                    [this, id] { model_.setCloseRequest(CloseRequest{{id}, false}); });
    return menu;
}
