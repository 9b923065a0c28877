#pragma once

#include <QUuid>
#include <QWidget>

#include <memory>

class ChatsModel;
class QAbstractButton;

// The two-button control of a session's tab that shows it as its terminal or as the chat of
// its agent. It keeps no state: what it shows is read through its binding each time its
// owner says the value changed, so a change made elsewhere (the menu command, a session
// leaving) moves it at once.
class TerminalChatSwitch final : public QWidget {
    Q_OBJECT

public:
    // Whether the session shows as its chat, and the way to change that.
    class Binding {
    public:
        virtual ~Binding() = default;
        virtual bool isChat() const = 0;
        virtual void setChat(bool chat) = 0;
    };

    // Follows `changed` of `source`; the switch keeps the binding.
    template <class Source, class Signal>
    TerminalChatSwitch(std::unique_ptr<Binding> binding, const Source* source, Signal changed,
                       QWidget* parent = nullptr)
        : TerminalChatSwitch(std::move(binding), parent) {
        connect(source, changed, this, &TerminalChatSwitch::follow);
    }
    // Over the chats of this machine's sessions.
    TerminalChatSwitch(ChatsModel& chats, const QUuid& session, QWidget* parent = nullptr);

    QAbstractButton& terminalButton() const;
    QAbstractButton& chatButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Button;
    TerminalChatSwitch(std::unique_ptr<Binding> binding, QWidget* parent);
    void follow();

    const std::unique_ptr<Binding> binding_;
    Button* terminal_;
    Button* chat_;
};
