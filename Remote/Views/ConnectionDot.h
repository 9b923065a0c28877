#pragma once

#include "TolvaCore/RemoteMachine.h"

#include <QLabel>
#include <QWidget>

class InterfaceStyle;

// A machine connection's state as a filled circle: grey when idle, orange on the way,
// green when connected, red when it failed.
class ConnectionDot final : public QWidget {
    Q_OBJECT
public:
    ConnectionDot(RemoteConnectionState state, const InterfaceStyle& style, QWidget* parent = nullptr);

    void setState(const RemoteConnectionState& state);
    static QColor color(const RemoteConnectionState& state, const InterfaceStyle& style);
    QColor color() const { return color(state_, style_); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RemoteConnectionState state_;
    const InterfaceStyle& style_;
};

// The state as a line of text; a failure shows its message in the failure colour.
class ConnectionStatusText final : public QLabel {
    Q_OBJECT
public:
    ConnectionStatusText(RemoteConnectionState state, const InterfaceStyle& style, QWidget* parent = nullptr);

    void setState(const RemoteConnectionState& state);
    static QString textFor(const RemoteConnectionState& state);

protected:
    bool event(QEvent* event) override;

private:
    void shade();
    RemoteConnectionState state_;
    const InterfaceStyle& style_;
};
