/*
 * Two helpers that reach a whole window through one probe widget inside it. Each filters the
 * probe's events and applies its state again when the probe changes parent or is shown, so the
 * state follows the probe into a new window. Translucency sets the window's attributes directly.
 * Divider hiding walks the widget tree at once, then again after a delay that each new change
 * restarts.
 */
#include "TolvaUI/Chrome/WindowProbes.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QSplitter>
#include <QWidget>

#include <chrono>
#include <climits>

namespace {

constexpr std::chrono::milliseconds deferredPass(300);

// Show counts too, because ParentChange goes only to the widget that was itself moved, not to a
// probe deeper inside it.
bool joinedWindow(QEvent* event) { return event->type() == QEvent::ParentChange || event->type() == QEvent::Show; }

}  // namespace

WindowTranslucency::WindowTranslucency(QWidget& probe) : QObject(&probe), probe_(probe) {
    probe_.installEventFilter(this);
}

void WindowTranslucency::setTranslucent(bool translucent) {
    translucent_ = translucent;
    apply();
}

bool WindowTranslucency::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &probe_ && joinedWindow(event)) apply();
    return false;
}

void WindowTranslucency::apply() {
    QWidget* window = probe_.window();
    if (!window) return;
    if (translucent_) {
        window->setAttribute(Qt::WA_TranslucentBackground, true);
        window->setAutoFillBackground(false);
        return;
    }
    if (!window->testAttribute(Qt::WA_TranslucentBackground)) return;
    window->setAttribute(Qt::WA_TranslucentBackground, false);
    QPalette palette = window->palette();
    // Gives the window the application's current background colour, leaving its other palette
    // roles alone.
    palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    window->setPalette(palette);
}

SplitDividerLines::SplitDividerLines(QWidget& probe, Platform::MainExecutor& executor)
    : QObject(&probe), probe_(probe), executor_(executor) {
    probe_.installEventFilter(this);
}

// The scheduled pass captures this, so it must not outlive the object.
SplitDividerLines::~SplitDividerLines() { pending_.cancel(); }

void SplitDividerLines::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    refresh();
}

double SplitDividerLines::handleOpacity(const QWidget& handle) {
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(handle.graphicsEffect());
    return effect ? effect->opacity() : 1;
}

bool SplitDividerLines::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &probe_ && joinedWindow(event)) refresh();
    return false;
}

void SplitDividerLines::refresh() {
    passOverWindow();
    schedulePass();
}

void SplitDividerLines::passOverWindow() {
    if (QWidget* window = probe_.window()) applyTo(*window, INT_MAX);
}

void SplitDividerLines::applyTo(QWidget& widget, int depthLimit) {
    const double opacity = hidden_ ? 0 : 1;
    for (QObject* object : widget.children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child) continue;
        if (child->inherits("QSplitterHandle")) {
            // A handle without an effect counts as opacity 1, so showing handles that were never
            // hidden creates no effects.
            if (handleOpacity(*child) == opacity) continue;
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(child->graphicsEffect());
            if (!effect) {
                effect = new QGraphicsOpacityEffect(child);
                // The handle takes ownership of the effect and deletes any earlier one.
                child->setGraphicsEffect(effect);
            }
            effect->setOpacity(opacity);
            continue;
        }
        // Passes repeat over the same splitters; the unique connection keeps one move from calling
        // the slot several times.
        if (auto* splitter = qobject_cast<QSplitter*>(child))
            connect(splitter, &QSplitter::splitterMoved, this, &SplitDividerLines::splitterMoved, Qt::UniqueConnection);
        if (depthLimit >= 2) applyTo(*child, depthLimit - 1);
    }
}

void SplitDividerLines::splitterMoved() {
    auto* splitter = qobject_cast<QSplitter*>(sender());
    // The connection lasts after a splitter moves to another window, where this object has no say.
    if (!splitter || splitter->window() != probe_.window()) return;
    // Three levels from the parent: the splitter, then its handles and panes, then the handles of
    // a pane that is itself a splitter. This keeps the work during a drag small; the delayed pass
    // covers the whole window.
    applyTo(splitter->parentWidget() ? *splitter->parentWidget() : *splitter, 3);
    schedulePass();
}

void SplitDividerLines::schedulePass() {
    // Cancelling first turns a run of moves into one pass after the last of them.
    pending_.cancel();
    pending_ = executor_.schedule(deferredPass, [this] { passOverWindow(); });
}
