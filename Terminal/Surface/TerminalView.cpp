/*
 * Shows one terminal session: its live surface, or a placeholder while there is none to show, with
 * small notices laid over the surface. The session's signals lead to a refresh that picks what to
 * show, attaches the surface to the host or swaps the placeholder in the stack, and then rebuilds
 * the notices; narrower signals rebuild just their own notice. What is shown must be settled
 * before the notices, which appear only over a surface. The surface is merely parented here, so
 * the host has to let go of it before being destroyed.
 */
#include "Terminal/Surface/TerminalView.h"

#include "Terminal/Surface/TerminalNotices.h"
#include "Terminal/Surface/TerminalSession.h"
#include "Terminal/Surface/TerminalSurfaceView.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/EmptyState.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Machines/MachineEditor.h"
#include "TolvaUI/Style.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>

namespace {

namespace Metrics = Style::TerminalNotice;

// Free functions have no QObject::tr of their own, so the context is named here. A text without a
// translation comes back as it is.
QString tr(const char* text) { return QCoreApplication::translate("TerminalView", text); }

// Fades the widget's opacity over the notices' fade time, easing out; done runs at the end.
void fade(QWidget& widget, double from, double to, std::function<void()> done = {}) {
    auto* effect = new QGraphicsOpacityEffect(&widget);
    effect->setOpacity(from);
    // The widget takes ownership of the effect and deletes the one it had, so a second fade on the
    // same widget replaces the first.
    widget.setGraphicsEffect(effect);
    auto* animation = new QVariantAnimation(&widget);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(Metrics::copiedFadeMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // The effect is also the connection's context: once a later fade has deleted it, an animation
    // still running from the earlier one no longer reaches it.
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
                     [effect](const QVariant& value) { effect->setOpacity(value.toDouble()); });
    // The animation is a child of the widget, so if the widget is destroyed first, done never
    // runs.
    if (done) QObject::connect(animation, &QVariantAnimation::finished, &widget, std::move(done));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The capsule's own shadow effect stays on the capsule; the fade goes on a holder around it.
QWidget* copiedCapsule() {
    auto* content = new QWidget;
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Style::Spacing::xSmall);
    layout->addWidget(new NoticeSymbol(QStringLiteral("checkmark"), std::nullopt, content));
    auto* label = new InkLabel(tr("Copied"), InkLevel::primary, Metrics::pointSize, QFont::Normal, content);
    layout->addWidget(label);
    // A widget carries one graphics effect at a time, so fading the capsule itself would delete
    // its shadow.
    auto* holder = new QWidget;
    auto* around = new QHBoxLayout(holder);
    around->setContentsMargins(0, 0, 0, 0);
    around->addWidget(new NoticeCapsule(content, holder));
    return holder;
}

QWidget* waitingPlaceholder() {
    auto* placeholder = new QWidget;
    auto* column = new QVBoxLayout(placeholder);
    column->setContentsMargins(Style::EmptyState::padding, Style::EmptyState::padding, Style::EmptyState::padding,
                               Style::EmptyState::padding);
    column->setSpacing(Style::EmptyState::descriptionGap);
    // This stretch and the one at the end share the spare height, which keeps the spinner and its
    // text in the middle.
    column->addStretch();
    auto* spinner = new SpinningArc(ViewEnvironment::ink(*placeholder, InkLevel::secondary), Metrics::spinnerLine,
                                    IndicatorClock::shared(), placeholder);
    spinner->setFixedSize(Style::EmptyState::iconSize, Style::EmptyState::iconSize);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* description = new InkLabel(tr("Connecting to the machine…"), InkLevel::secondary,
                                     Style::EmptyState::descriptionPointSize, QFont::Normal, placeholder);
    description->setAlignment(Qt::AlignCenter);
    column->addWidget(description, 0, Qt::AlignHCenter);
    column->addStretch();
    return placeholder;
}

}  // namespace

// Host.

TerminalHost::TerminalHost(QWidget* parent) : QWidget(parent) {}

TerminalHost::~TerminalHost() {
    // The surface outlives its host: it goes back to its session.
    if (surface_ && surface_->parentWidget() == this) {
        surface_->removeEventFilter(this);
        surface_->setParent(nullptr);
    }
}

// Reparenting takes the surface away from whichever host had it, without telling that host; this
// is why the other methods check the parent before touching the surface.
void TerminalHost::attach(TerminalSurfaceView& surface) {
    if (surface.parentWidget() == this) return;
    // An earlier surface is let go, not deleted, since it belongs to its session.
    for (QWidget* child : findChildren<TerminalSurfaceView*>(Qt::FindDirectChildrenOnly)) child->setParent(nullptr);
    surface_ = &surface;
    surface.setParent(this);
    surface.setGeometry(rect());
    // Goes beneath the overlays already in place. The show() after it is needed because
    // setParent() hides a widget.
    surface.lower();
    surface.show();
}

// The host takes over the overlay and drops the one that held the place; null just empties it.
// Passing the overlay already there changes nothing.
void TerminalHost::setOverlay(Place place, QWidget* overlay) {
    QPointer<QWidget>& slot = overlays_[static_cast<std::size_t>(place)];
    if (slot == overlay) return;
    // Deletion waits for the event loop, so a notice replaced from within its own button's handler
    // lives until that handler is done.
    if (slot) slot->deleteLater();
    slot = overlay;
    if (overlay) {
        overlay->setParent(this);
        overlay->installEventFilter(this);
        overlay->show();
        overlay->raise();
    }
    placeOverlays();
}

QWidget* TerminalHost::overlay(Place place) const { return overlays_[static_cast<std::size_t>(place)]; }

// Empties the place but leaves the widget a visible child of the host, where it stands. It is no
// longer moved on a resize, and the caller must see to its deletion.
QWidget* TerminalHost::takeOverlay(Place place) {
    QWidget* taken = overlays_[static_cast<std::size_t>(place)];
    overlays_[static_cast<std::size_t>(place)] = nullptr;
    if (taken) taken->removeEventFilter(this);
    return taken;
}

void TerminalHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (surface_ && surface_->parentWidget() == this) surface_->setGeometry(rect());
    placeOverlays();
}

bool TerminalHost::eventFilter(QObject* watched, QEvent* event) {
    // An overlay whose contents changed gets a layout request, the sign that its size hint may
    // differ. The event is only watched, not consumed.
    if (event->type() == QEvent::LayoutRequest && watched != surface_) placeOverlays();
    return QWidget::eventFilter(watched, event);
}

void TerminalHost::placeOverlays() {
    const QRect area = rect();
    QWidget* top = overlay(Place::top);
    QWidget* bottomRight = overlay(Place::bottomRight);
    QWidget* bottomLeft = overlay(Place::bottomLeft);
    if (top) {
        // The margin is kept on both sides: were it 20, a host 400 wide would allow at most 360.
        const QSize size = top->sizeHint().boundedTo(area.size() - QSize(2 * Metrics::sideMargin, 0));
        // In a host 400 wide center().x() is 199, so an overlay 100 wide starts at 149.
        top->setGeometry(area.center().x() - size.width() / 2, Metrics::topMargin, size.width(), size.height());
    }
    if (bottomRight) {
        const QSize size = bottomRight->sizeHint();
        // QRect::right() is the last pixel inside, 399 for a width of 400, hence the 1 added to
        // reach the true edge; bottom() works the same way.
        bottomRight->setGeometry(area.right() + 1 - Metrics::phoneMargin - size.width(),
                                 area.bottom() + 1 - Metrics::phoneMargin - size.height(), size.width(), size.height());
    }
    if (bottomLeft) {
        // Both margins come off the width, so a long link is held inside the host.
        const QSize size =
            bottomLeft->sizeHint().boundedTo(QSize(area.width() - 2 * Metrics::linkMargin, area.height()));
        bottomLeft->setGeometry(Metrics::linkMargin, area.bottom() + 1 - Metrics::linkMargin - size.height(),
                                size.width(), size.height());
    }
}

// View.

TerminalView::TerminalView(TerminalSession& session, QWidget* parent)
    : QWidget(parent), session_(&session), stack_(new QStackedLayout(this)), host_(new TerminalHost(this)) {
    stack_->addWidget(host_);
    // These can change which page is shown, so they run the whole refresh; the signals connected
    // below touch a single notice each.
    for (auto signal : {&TerminalSession::stateChanged, &TerminalSession::viewChanged,
                        &TerminalSession::isReleasedChanged, &TerminalSession::workingDirectoryChanged})
        connect(&session, signal, this, &TerminalView::refresh);
    connect(&session, &TerminalSession::dropNoticeChanged, this, &TerminalView::refreshTop);
    connect(&session, &TerminalSession::showsCopiedChanged, this, &TerminalView::refreshTop);
    connect(&session, &TerminalSession::phoneDriverChanged, this, &TerminalView::refreshPhone);
    connect(&session, &TerminalSession::hoveredLinkChanged, this, &TerminalView::refreshLink);
    // The session may have reached its state long before, and no signal would announce it.
    refresh();
}

TerminalView::Shown TerminalView::shown() const {
    switch (session_->state()) {
    case TerminalSession::State::unavailable: return Shown::unavailable;
    case TerminalSession::State::waitingForMachine: return Shown::waiting;
    case TerminalSession::State::exited: return Shown::exited;
    case TerminalSession::State::running: break;
    }
    // Reached only while running. A session without a view is then either released, and gets
    // restored by its placeholder, or has nothing to show yet.
    if (session_->view()) return Shown::surface;
    return session_->isReleased() ? Shown::released : Shown::nothing;
}

void TerminalView::refresh() {
    if (!session_) return;
    const Shown now = shown();
    // Done on every refresh, not just on a change of page, because the session may have a new view
    // while the page stays the same. With the same surface in place, attach() returns at once.
    if (now == Shown::surface) host_->attach(*session_->view());
    // The exited placeholder shows the working directory, so it follows it too.
    if (now != current_ || now == Shown::exited) {
        current_ = now;
        if (placeholder_) {
            stack_->removeWidget(placeholder_);
            // The refresh can come from a click on the placeholder's own button, which must
            // outlive its handler.
            placeholder_->deleteLater();
            placeholder_ = nullptr;
        }
        if (now != Shown::surface) {
            placeholder_ = makePlaceholder(now);
            stack_->addWidget(placeholder_);
            stack_->setCurrentWidget(placeholder_);
        } else {
            stack_->setCurrentWidget(host_);
        }
    }
    refreshOverlays();
}

// Returns a widget without a parent; the stack adopts it when refresh() adds it.
QWidget* TerminalView::makePlaceholder(Shown shown) {
    switch (shown) {
    case Shown::unavailable:
        return new EmptyState(QStringLiteral("exclamationmark.triangle"), tr("Terminal Unavailable"),
                              tr("The terminal engine failed to start. Check the logs for details."));
    case Shown::waiting: return waitingPlaceholder();
    case Shown::exited: {
        auto* button = new QPushButton(tr("Start New Shell"));
        button->setDefault(true);
        // The handler holds a guarded pointer, so a click after the session is gone does nothing.
        QPointer<TerminalSession> session = session_;
        auto restart = [session] {
            if (session) session->restart();
        };
        connect(button, &QPushButton::clicked, this, restart);
        auto* placeholder = new EmptyState(
            QStringLiteral("terminal"), tr("Shell Exited"),
            MachineEditor::abbreviatedHome(session_->workingDirectory().toLocalFile(), QDir::homePath()), {button});
        // Return presses the default button wherever the focus is in the pane.
        for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
            auto* shortcut = new QShortcut(QKeySequence(key), placeholder);
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
            connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
        }
        placeholder->setFocusPolicy(Qt::StrongFocus);
        // The placeholder is not in the stack yet, so the focus is asked for on the next turn of
        // the event loop. If the placeholder is deleted before that, the call is dropped.
        QTimer::singleShot(0, placeholder, [placeholder] { placeholder->setFocus(Qt::OtherFocusReason); });
        return placeholder;
    }
    // Restoring waits for the event loop, since a signal from the session would lead back into
    // refresh() while it is still putting this placeholder in place.
    case Shown::released: {
        auto* placeholder = new QWidget;
        // Once, while this placeholder shows; a different session gets a placeholder of its own.
        QTimer::singleShot(0, placeholder, [session = session_] {
            if (session) session->restoreIfReleased();
        });
        return placeholder;
    }
    // A blank page. The surface case does not get here from refresh(), which asks for a
    // placeholder only when there is no surface.
    case Shown::nothing:
    case Shown::surface: break;
    }
    return new QWidget;
}

void TerminalView::refreshOverlays() {
    refreshTop();
    refreshPhone();
    refreshLink();
}

// The drop notice and the "Copied" capsule share one place, and the notice wins.
void TerminalView::refreshTop() {
    const bool running = session_ && current_ == Shown::surface;
    const auto notice = running ? session_->dropNotice() : std::nullopt;
    const bool copied = running && !notice && session_->showsCopied();
    // The capsule is already up; building it again would restart its fade.
    if (copied && showsCopied_) return;
    // Taken out of its place first, because setOverlay() would delete it at once and leave no time
    // for a fade.
    if (QWidget* leaving = host_->takeOverlay(TerminalHost::Place::top)) {
        // The capsule fades out where it stands, unless a notice takes its place.
        if (showsCopied_ && !notice && running)
            fade(*leaving, 1, 0, [leaving] { leaving->deleteLater(); });
        else
            leaving->deleteLater();
    }
    // Updated only now: the step above needs the old value to know whether the leaving widget is
    // the capsule. When showsCopied() turns false without a notice, that step fades it from 1 to 0
    // and then deletes it.
    showsCopied_ = copied;
    if (notice) {
        QPointer<TerminalSession> session = session_;
        host_->setOverlay(TerminalHost::Place::top, new DropNoticeView(notice->message, notice->isError, [session] {
                              if (session) session->dismissDropNotice();
                          }));
    } else if (copied) {
        QWidget* capsule = copiedCapsule();
        host_->setOverlay(TerminalHost::Place::top, capsule);
        fade(*capsule, 0, 1);
    } else {
        host_->setOverlay(TerminalHost::Place::top, nullptr);
    }
}

// Builds a new notice on each call, so it carries the current driver; without a driver, or off the
// surface page, null removes the old one.
void TerminalView::refreshPhone() {
    const bool running = session_ && current_ == Shown::surface;
    const auto driver = running ? session_->phoneDriver() : std::nullopt;
    QPointer<TerminalSession> session = session_;
    host_->setOverlay(TerminalHost::Place::bottomRight, driver ? new PhoneDriverNotice(*driver,
                                                                                       [session] {
                                                                                           if (session)
                                                                                               session->restoreSize();
                                                                                       })
                                                               : nullptr);
}

// Works like the phone notice: a new link replaces the label, and no link clears it.
void TerminalView::refreshLink() {
    const bool running = session_ && current_ == Shown::surface;
    const auto link = running ? session_->hoveredLink() : std::nullopt;
    host_->setOverlay(TerminalHost::Place::bottomLeft, link ? new HoveredLinkView(*link) : nullptr);
}
