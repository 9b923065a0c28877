/*
 * Shows one terminal in a Qt widget: the constructor creates an engine surface, Qt events are
 * translated into calls on it, and painting lets it draw into the widget. The surface can be
 * missing, after a failed start or after freeSurface, so code that talks to the engine checks
 * surface_ first. Size changes take a detour: updateSize posts one low-priority event, event()
 * receives it, and applySize hands the pixels to the engine, unless a SizeHold parks the view
 * until the last hold ends. Visibility drives scale, occlusion and focus, and a pointer shared by
 * all views remembers which one was last asked to take the focus.
 */
#include "Terminal/Surface/TerminalSurfaceView.h"

#include "Terminal/Surface/TerminalPasteboard.h"
#include "Terminal/Surface/TerminalRuntime.h"
#include "TolvaCore/TolvaLog.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>
#include <QWheelEvent>
#include <QWindow>

#include <utility>
#include <vector>

// A right-side bit passes only while its modifier is held. With Shift down and rightSides holding
// the right bits of Shift and Control, the result is MODS_SHIFT | MODS_SHIFT_RIGHT; the stale
// Control bit is dropped.
te::Mods ghosttyMods(Qt::KeyboardModifiers modifiers, te::Mods rightSides) {
    te::Mods mods = 0;
    if (modifiers & Qt::ShiftModifier) mods |= te::MODS_SHIFT | (rightSides & te::MODS_SHIFT_RIGHT);
    if (modifiers & Qt::ControlModifier) mods |= te::MODS_CTRL | (rightSides & te::MODS_CTRL_RIGHT);
    if (modifiers & Qt::AltModifier) mods |= te::MODS_ALT | (rightSides & te::MODS_ALT_RIGHT);
    if (modifiers & Qt::MetaModifier) mods |= te::MODS_SUPER | (rightSides & te::MODS_SUPER_RIGHT);
    return mods;
}

namespace {

// Posted to a view whose size changed, handled once the layout has settled.
QEvent::Type settledEvent() {
    // Registered once per process, so the type posted by updateSize is the one event() compares
    // with.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

}  // namespace

TerminalSurfaceView::Source& TerminalSurfaceView::Source::none() {
    static Source nothing;
    return nothing;
}

TerminalSurfaceView::TerminalSurfaceView(const QUrl& workingDirectory, const QMap<QString, QString>& environment,
                                         const std::optional<QString>& command, Source& source)
    : source_(source) {
    // A size before any layout: a view that never gets a parent still has a non-empty area for
    // applySize to report.
    resize(800, 600);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setMouseTracking(true);
    setCursor(pointerShape_);

    TerminalRuntime& runtime = TerminalRuntime::shared();
    // Leaves surface_ null. The widget stays usable as an empty one that paints the window
    // background.
    if (!runtime.app()) return;
    te::SurfaceConfig config = te::surface_config_new();
    config.platform_tag = te::PLATFORM_QT;
    config.platform_view = this;
    config.userdata = this;
    const QScreen* screen = QGuiApplication::primaryScreen();
    config.scale_factor = screen ? screen->devicePixelRatio() : 2.0;
    // The copies live until the surface has been created.
    std::vector<QByteArray> strings;
    std::vector<te::EnvVar> variables;
    strings.reserve(static_cast<std::size_t>(environment.size()) * 2);
    for (auto it = environment.begin(); it != environment.end(); ++it) {
        strings.push_back(it.key().toUtf8());
        strings.push_back(it.value().toUtf8());
        // The engine gets bare pointers into the byte arrays just pushed, key before value, so
        // strings must not be changed or destroyed before create returns.
        variables.push_back({strings[strings.size() - 2].constData(), strings.back().constData()});
    }
    config.env_vars = variables.data();
    config.env_var_count = variables.size();
    const QByteArray directory = workingDirectory.toLocalFile().toUtf8();
    config.working_directory = directory.constData();
    const QByteArray commandText = command ? command->toUtf8() : QByteArray();
    // Null means no command was given, which stays distinct from a command that is empty.
    config.command = command ? commandText.constData() : nullptr;
    config.context = te::SURFACE_CONTEXT_WINDOW;
    surface_ = te::Surface::create(*runtime.app(), config);
    if (!surface_) {
        qCCritical(TolvaLog::terminal()) << "ghostty_surface_new 失败";
        return;
    }
    // Registered only once the surface exists, matching freeSurface, which unregisters only when
    // there is one to free.
    runtime.registerView(*this, command.has_value());
    setAcceptDrops(true);
    // A view that is never shown starts its program too.
    updateSize();
}

TerminalSurfaceView::~TerminalSurfaceView() { freeSurface(); }

void TerminalSurfaceView::sendText(const QString& text) {
    if (!surface_) return;
    const QByteArray bytes = text.toUtf8();
    surface_->text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// May be called more than once: the owner can release the surface early and the destructor then
// finds nothing to do.
void TerminalSurfaceView::freeSurface() {
    if (!surface_) return;
    TerminalRuntime::shared().unregister(*this);
    // Moved out of the member first, so anything that reaches this view while the surface is being
    // destroyed already finds surface_ null.
    std::unique_ptr<te::Surface> released = std::move(surface_);
    released.reset();
    setAcceptDrops(false);
}

// False means the alert was not shown, because the view is hidden or already has one up, and
// completion is then never called. Otherwise completion receives true for the button at index 0
// and false for another answer.
bool TerminalSurfaceView::presentAlert(const Alert& alert, std::function<void(bool)> completion) {
    if (!isInWindow() || presentedAlert_) return false;
    presentedAlert_ = alert;
    AlertPresenter::current().present(
        window(), alert, [self = QPointer(this), completion = std::move(completion)](const AlertAnswer& answer) {
            // The view may be gone by the time of the answer; completion runs even so. The slot is
            // cleared first, so completion can present the next alert on this view.
            if (self) self->presentedAlert_.reset();
            completion(answer.button == 0);
        });
    return true;
}

bool TerminalSurfaceView::isInWindow() const { return isVisible(); }

// One request for the whole application. The QPointer turns null by itself when the requested view
// is destroyed.
QPointer<TerminalSurfaceView>& TerminalSurfaceView::requested() {
    static QPointer<TerminalSurfaceView> view;
    return view;
}

// The request is recorded even for a hidden view, which then takes the focus from setVisibility
// once it is shown.
void TerminalSurfaceView::requestFocus() {
    requested() = this;
    if (isInWindow() && !hasFocus()) setFocus(Qt::OtherFocusReason);
}

void TerminalSurfaceView::setPointerShape(Qt::CursorShape shape) {
    pointerShape_ = shape;
    // While the pointer is hidden the shape is only stored; the next mouse move applies it.
    if (!pointerHidden_) setCursor(shape);
}

void TerminalSurfaceView::hidePointerUntilMoved() {
    pointerHidden_ = true;
    setCursor(Qt::BlankCursor);
}

// Geometry, visibility and focus.

void TerminalSurfaceView::updateSize() {
    // The flag stays set until the posted event arrives, so ten resizes in a row post one event.
    // Without a surface it is not set at all.
    if (!surface_ || std::exchange(sizeAsked_, true)) return;
    // Handled after every event of normal priority, those posted meanwhile too: the passes
    // of a layout, and the layout requests they make, come first.
    QCoreApplication::postEvent(this, new QEvent(settledEvent()), Qt::LowEventPriority);
}

TerminalSurfaceView::SizeHold::SizeHold() { ++sizeHolds(); }

// Holds nest: with two alive, the inner one takes the count from 2 to 1 and returns, and the outer
// one reaches 0 and wakes the parked views.
TerminalSurfaceView::SizeHold::~SizeHold() {
    if (--sizeHolds() > 0) return;
    // The list is emptied before the walk, and views destroyed during the hold are skipped.
    // updateSize only posts, so the sizes are applied after this destructor, not in it.
    for (const QPointer<TerminalSurfaceView>& view : std::exchange(heldSizes(), {}))
        if (view) view->updateSize();
}

int& TerminalSurfaceView::sizeHolds() {
    static int holds = 0;
    return holds;
}

QList<QPointer<TerminalSurfaceView>>& TerminalSurfaceView::heldSizes() {
    static QList<QPointer<TerminalSurfaceView>> views;
    return views;
}

void TerminalSurfaceView::applySize() {
    if (!surface_ || width() <= 0 || height() <= 0) return;
    // In a window that is not on the screen yet the view has no size of its own: it comes
    // with the window's first paint, once the window has its place.
    const QWindow* shownIn = window()->windowHandle();
    // A view without a parent skips this test, which is how one that is never shown still gets its
    // size. Returning here leaves sized_ false, and paintEvent asks again.
    if (parentWidget() && (!window()->isVisible() || !shownIn || !shownIn->isExposed())) return;
    sized_ = true;
    const double scale = devicePixelRatioF();
    // The engine counts device pixels, with fractions cut off: a width of 801 at scale 1.5 gives
    // 1201.
    surface_->set_size(static_cast<std::uint32_t>(width() * scale), static_cast<std::uint32_t>(height() * scale));
}

void TerminalSurfaceView::updateScale() {
    if (!isInWindow() || !surface_ || width() <= 0 || height() <= 0) return;
    const double scale = devicePixelRatioF();
    if (scale != scale_) {
        scale_ = scale;
        surface_->set_content_scale(scale, scale);
    }
    // Asked for even when the widget kept its size, since the pixels follow the scale: 800 wide is
    // 800 pixels at scale 1 and 1600 at 2.
    updateSize();
}

void TerminalSurfaceView::setFocused(bool focused) {
    if (!surface_ || focused_ == focused) return;
    focused_ = focused;
    surface_->set_focus(focused);
}

void TerminalSurfaceView::setVisibility(bool visible) {
    if (!surface_ || visible_ == visible) return;
    // Set before the signal, so a handler that calls back with the same value returns at once.
    visible_ = visible;
    emit onVisibilityChange(visible);
    if (!surface_) return;  // the owner may have released it
    surface_->set_occlusion(visible);
    if (visible) {
        updateScale();
        // After the window's own show, which would otherwise keep the focus it had; a pane
        // shown again as its neighbours were rearranged leaves it to the terminal asked for.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // This view takes the focus when nobody was asked for, or when the requested view
                // is itself, hidden or in another window. A different visible view in the same
                // window keeps its claim.
                const TerminalSurfaceView* chosen = requested();
                if (!chosen || chosen == this || chosen->window() != window() || !chosen->isInWindow())
                    setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
    } else {
        setFocused(false);
    }
}

bool TerminalSurfaceView::event(QEvent* event) {
    // Accepting the override makes Qt deliver the key as an ordinary key press instead of
    // triggering the application shortcut bound to it.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (surface_ && takesShortcut(*key)) {
            key->accept();
            return true;
        }
    }
    if (event->type() == settledEvent()) {
        // Cleared before the size is applied, so a change that comes up meanwhile can post a new
        // event.
        sizeAsked_ = false;
        if (sizeHolds() > 0) {
            // A view can settle several times during one hold but is parked once.
            if (!heldSizes().contains(this)) heldSizes().append(this);
        } else {
            applySize();
        }
        return true;
    }
    // Another screen may have another pixel ratio. The event still goes on to QWidget.
    if (event->type() == QEvent::ScreenChangeInternal) updateScale();
    return QWidget::event(event);
}

void TerminalSurfaceView::updateRegion(const QRegion& region, bool now) {
    if (!now) return update(region);
    // Straight to the screen where it can be; the backing store gets the same pixels with the
    // window's next paint.
    if (surface_ && directPaint_.paint(*this, region, surface_->opaque(),
                                       [&](QPainter& painter) { surface_->draw(painter, region); }))
        return update(region);
    // Reached without a surface or when direct painting is refused; repaint draws before it
    // returns, which keeps the promise of now.
    repaint(region);
}

void TerminalSurfaceView::paintEvent(QPaintEvent* event) {
    // Until a size has gone through, each paint asks again: the window is exposed by then, so
    // applySize no longer turns it down.
    if (!sized_) updateSize();
    QPainter painter(this);
    if (surface_)
        surface_->draw(painter, event->region());
    else
        painter.fillRect(rect(), palette().window());
}

void TerminalSurfaceView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateSize();
}

void TerminalSurfaceView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when the window is minimised or
    // restored, and do not count as showing or hiding the pane.
    if (!event->spontaneous()) setVisibility(true);
}

void TerminalSurfaceView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) setVisibility(false);
}

void TerminalSurfaceView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Focus landing here cancels a request for another view. A request for this one stays, so
    // neighbours shown again later do not take the focus away.
    if (requested() != this) requested() = nullptr;
    setFocused(true);
}

void TerminalSurfaceView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    setFocused(false);
}

// Tab belongs to the terminal.
bool TerminalSurfaceView::focusNextPrevChild(bool) { return false; }

// Mouse.

te::Mods TerminalSurfaceView::mods(Qt::KeyboardModifiers modifiers) const {
    return ghosttyMods(modifiers, rightSides_);
}

// Returns whether the engine used the button, and false without a surface, so that callers can
// pass an unused right click to the parent.
bool TerminalSurfaceView::mouseButton(const QMouseEvent& event, te::MouseState state) {
    if (!surface_) return false;
    te::MouseButton button;
    switch (event.button()) {
    case Qt::LeftButton: button = te::MOUSE_LEFT; break;
    case Qt::RightButton: button = te::MOUSE_RIGHT; break;
    case Qt::MiddleButton: button = te::MOUSE_MIDDLE; break;
    case Qt::BackButton: button = te::MOUSE_FOUR; break;
    case Qt::ForwardButton: button = te::MOUSE_FIVE; break;
    default: button = te::MOUSE_UNKNOWN; break;
    }
    // The position goes first, so the button acts where this event happened and not at the last
    // reported move.
    surface_->mouse_pos(event.position().x(), event.position().y(), mods(event.modifiers()));
    return surface_->mouse_button(state, button, mods(event.modifiers()));
}

void TerminalSurfaceView::mousePressEvent(QMouseEvent* event) {
    // An unused right click is the parent's, as a context menu would be.
    if (!mouseButton(*event, te::MOUSE_PRESS) && event->button() == Qt::RightButton) QWidget::mousePressEvent(event);
}

// The engine counts clicks itself.
void TerminalSurfaceView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void TerminalSurfaceView::mouseReleaseEvent(QMouseEvent* event) {
    const bool taken = mouseButton(*event, te::MOUSE_RELEASE);
    if (event->button() == Qt::LeftButton && surface_) surface_->mouse_pressure(0, 0);
    if (!taken && event->button() == Qt::RightButton) QWidget::mouseReleaseEvent(event);
}

void TerminalSurfaceView::mouseMoveEvent(QMouseEvent* event) {
    if (pointerHidden_) {
        pointerHidden_ = false;
        setCursor(pointerShape_);
    }
    if (surface_) surface_->mouse_pos(event->position().x(), event->position().y(), mods(event->modifiers()));
}

void TerminalSurfaceView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (surface_) surface_->mouse_pos(event->position().x(), event->position().y(), mods(event->modifiers()));
}

void TerminalSurfaceView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // During a drag out of the view the last position stays.
    if (surface_ && QGuiApplication::mouseButtons() == Qt::NoButton)
        surface_->mouse_pos(-1, -1, mods(QGuiApplication::keyboardModifiers()));
}

void TerminalSurfaceView::wheelEvent(QWheelEvent* event) {
    if (!surface_) return;
    const bool precise = !event->pixelDelta().isNull();
    // A wheel reports eighths of a degree, 120 to a step.
    const QPointF delta = precise ? QPointF(event->pixelDelta()) * 2 : QPointF(event->angleDelta()) / 120.0;
    int momentum = 0;
    switch (event->phase()) {
    case Qt::ScrollBegin: momentum = 1; break;
    case Qt::ScrollUpdate:
    case Qt::ScrollMomentum: momentum = 3; break;
    case Qt::ScrollEnd: momentum = 4; break;
    default: break;
    }
    // Bit 0 marks precise deltas and the phase sits above it: a touchpad update gives 1 | (3 << 1)
    // = 7, a plain wheel without phases 0. Half a wheel step, an angle of 60, arrives as a delta
    // of 0.5.
    surface_->mouse_scroll(delta.x(), delta.y(), (precise ? 1 : 0) | (momentum << 1));
    event->accept();
}

// Drops.

void TerminalSurfaceView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData() && TerminalPasteboard::dropText(*event->mimeData())) {
        // Copy rather than the proposed action, since after a move the drag's source may delete
        // its original.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TerminalSurfaceView::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (!data) return event->ignore();
    // A file handler goes before typing. Without one, or when the data holds no files, the drop is
    // typed into the terminal as text.
    if (onFileDrop) {
        if (const auto files = TerminalPasteboard::fileURLs(*data)) {
            onFileDrop(*files);
            setFocus(Qt::OtherFocusReason);
            event->setDropAction(Qt::CopyAction);
            return event->accept();
        }
    }
    if (surface_) {
        // Empty text counts as no drop: the event is ignored and the focus stays where it was.
        if (const auto text = TerminalPasteboard::dropText(*data); text && !text->isEmpty()) {
            sendText(*text);
            setFocus(Qt::OtherFocusReason);
            event->setDropAction(Qt::CopyAction);
            return event->accept();
        }
    }
    event->ignore();
}
