#pragma once

#include <QUuid>
#include <QWidget>

class ChatsModel;
class QAbstractButton;

// The two-button control of a session's tab that shows it as its terminal or as the chat of
// its agent. It keeps no state: what it shows is whether the chats model lists the session,
// so a change made elsewhere (the menu command, a session leaving) moves it at once.
class TerminalChatSwitch final : public QWidget {
    Q_OBJECT

public:
    TerminalChatSwitch(ChatsModel& chats, const QUuid& session, QWidget* parent = nullptr);

    QAbstractButton& terminalButton() const;
    QAbstractButton& chatButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Button;
    void follow();

    ChatsModel& chats_;
    QUuid session_;
    Button* terminal_;
    Button* chat_;
};
