/*
 * Paints a connection state as a dot and words it as a label. Each widget keeps its own copy of
 * the state, and setState does nothing when the new one is equal. The dot works out its colour at
 * each paint, while the label stores its colour in its palette and so has to shade itself again
 * when the state, the parent or the view environment changes.
 */
#include "Remote/Views/ConnectionDot.h"

#include "Remote/Views/MachinesMetrics.h"
#include "TolvaUI/Agents/AgentPresentation.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QEvent>
#include <QPainter>

using Case = RemoteConnectionState::Case;

// The style is kept by reference, so it must outlive the widget.
ConnectionDot::ConnectionDot(RemoteConnectionState state, const InterfaceStyle& style, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), style_(style) {
    setFixedSize(MachinesMetrics::dot, MachinesMetrics::dot);
    setAccessibleName(QString());
}

QColor ConnectionDot::color(const RemoteConnectionState& state, const InterfaceStyle& style) {
    switch (state.state) {
    case Case::disconnected:
        return ControlPainting::withOpacity(AgentPresentation::secondaryColor(),
                                            MachinesMetrics::disconnectedDotOpacity);
    case Case::connecting:
    case Case::installing:
    case Case::reconnecting: return AgentPresentation::color(AgentStatus::needsInput, style);
    case Case::connected: return AgentPresentation::color(AgentStatus::done, style);
    case Case::failed: return AgentPresentation::color(AgentStatus::failed, style);
    }
    // Reached only by a value outside the enumerators handled above.
    return AgentPresentation::secondaryColor();
}

void ConnectionDot::setState(const RemoteConnectionState& state) {
    if (state == state_) return;
    state_ = state;
    update();
}

void ConnectionDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color());
    painter.drawEllipse(rect());
}

ConnectionStatusText::ConnectionStatusText(RemoteConnectionState state, const InterfaceStyle& style, QWidget* parent)
    : QLabel(parent), state_(std::move(state)), style_(style) {
    setFont(ControlPainting::designFont(font(), MachinesMetrics::captionPointSize));
    setWordWrap(true);
    // The colour comes later: event() shades the label when Qt polishes it, before it first shows.
    setText(textFor(state_));
}

QString ConnectionStatusText::textFor(const RemoteConnectionState& state) {
    switch (state.state) {
    case Case::disconnected: return tr("Not Connected");
    case Case::connecting: return tr("Connecting…");
    case Case::installing: return tr("Installing the background service…");
    case Case::connected: return tr("Connected");
    case Case::reconnecting: return tr("Reconnecting… (%1)").arg(state.message);
    case Case::failed: return state.message;
    }
    return {};
}

void ConnectionStatusText::setState(const RemoteConnectionState& state) {
    if (state == state_) return;
    state_ = state;
    setText(textFor(state_));
    // A step into or out of failed changes the ink as well as the words.
    shade();
}

bool ConnectionStatusText::event(QEvent* event) {
    // PaletteChange is left out on purpose of order: shade() sets the palette and so causes that
    // event itself.
    if (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange ||
        event->type() == ViewEnvironment::changeEvent())
        shade();
    return QLabel::event(event);
}

void ConnectionStatusText::shade() {
    // The secondary ink is read from the parent; once there is one, ParentChange leads back here.
    if (!parentWidget()) return;
    QPalette shaded = palette();
    shaded.setColor(QPalette::WindowText, state_.state == Case::failed
                                              ? AgentPresentation::color(AgentStatus::failed, style_)
                                              : ViewEnvironment::ink(*parentWidget(), InkLevel::secondary));
    setPalette(shaded);
}
