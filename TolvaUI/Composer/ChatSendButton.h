#pragma once

#include "TolvaUI/Chat/ChatPalette.h"

#include <QAbstractButton>
#include <QColor>

class InterfaceStyle;

// The look of the composer's round send and stop buttons: a prominent enabled one is
// filled with the accent, every other one with the palette's raised colour.
struct ChatSendButtonStyle {
    bool isProminent = false;

    struct Look {
        QColor label;
        QColor fill;
        double opacity = 1;
        friend bool operator==(const Look&, const Look&) = default;
    };
    Look look(const ChatPalette& palette, const InterfaceStyle& style, bool isEnabled, bool isPressed) const;
};

// A round button of 28 × 28 whose face is a symbol of the given size; only the circle
// takes clicks.
class ChatSendButton final : public QAbstractButton {
    Q_OBJECT
public:
    ChatSendButton(QString symbol, double symbolSize, ChatSendButtonStyle style, const InterfaceStyle& interfaceStyle,
                   QWidget* parent = nullptr);

    ChatSendButtonStyle::Look look() const;
    QSize sizeHint() const override;

protected:
    bool hitButton(const QPoint& position) const override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    double symbolSize_;
    ChatSendButtonStyle style_;
    const InterfaceStyle& interfaceStyle_;
};
