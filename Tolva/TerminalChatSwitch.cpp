/*
 * Draws two capsule buttons on a shared rounded backdrop and keeps them in step with a binding. A
 * click changes no button: it only calls the binding's setChat(). The buttons move when the
 * source's signal reaches follow(), which reads isChat() again and animates both. The constructor
 * over ChatsModel wraps the model and one session in such a binding, then passes through the
 * header's template constructor, which connects the signal after the private constructor has built
 * the buttons.
 */
#include "Tolva/TerminalChatSwitch.h"

#include "Platform/Desktop/KeyEquivalents.h"
#include "Platform/Desktop/SymbolImage.h"
#include "Tolva/ChatsModel.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/QuietTransition.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>

namespace {

constexpr int padding = 2;
constexpr QSize buttonSize(30, 22);
constexpr double backdropFill = 0.06;
constexpr double selectedFill = 0.13;
constexpr double symbolPoints = 12;

}  // namespace

// One symbol in a capsule that fills in while the button is the selected one.
class TerminalChatSwitch::Button final : public QAbstractButton {
public:
    Button(const QString& symbol, const QString& name, QWidget* parent)
        : QAbstractButton(parent), symbol_(symbol), selected_(Style::Quiet::hoverDuration, *this) {
        setCheckable(true);
        // Exclusion comes from the switch, which gives the two buttons opposite values in each
        // update, not from Qt's grouping of sibling buttons.
        setAutoExclusive(false);
        // A click leaves the keyboard focus where it was, for instance in the terminal.
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(buttonSize);
        setAccessibleName(name);
    }

    // Hides QWidget::show() by name and sets the selection, not the visibility. The checked state
    // changes at once; selected_ drives only the painting, either fading to the new value or
    // jumping to it.
    void show(bool selected, bool animated) {
        setChecked(selected);
        if (animated)
            selected_.setTarget(selected);
        else
            selected_.jump(selected);
    }

protected:
    // The model decides what is selected; a click only asks.
    void nextCheckState() override {}

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Ink ink = ViewEnvironment::ink(*this);
        const double selected = selected_.value();
        // The fill's strength follows the transition: at 0.5 it is 0.13 × 0.5 = 0.065, with the
        // symbol's colour half way between the secondary and primary ink.
        ControlPainting::fillRounded(painter, rect(), height() / 2.0,
                                     ControlPainting::withOpacity(ink.primary, selectedFill * selected));
        const double ratio = devicePixelRatioF();
        // The symbol is rendered in device pixels to stay sharp, then placed in logical units. At
        // a ratio of 2 it is asked for at 24 pixels and, at that size, drawn 12 wide at x = (30 -
        // 12) / 2 = 9 and y = (22 - 12) / 2 = 5.
        const int side = qRound(symbolPoints * ratio);
        QImage image = Platform::SymbolImage::render(symbol_, QSize(side, side),
                                                     QuietTransition::mix(ink.secondary, ink.primary, selected));
        image.setDevicePixelRatio(ratio);
        const QSizeF drawn = QSizeF(image.size()) / ratio;
        painter.drawImage(QRectF(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn),
                          image);
    }

private:
    QString symbol_;
    QuietTransition selected_;
};

namespace {

// One session of the chats model, which outlives the switches of its sessions.
class ChatsBinding final : public TerminalChatSwitch::Binding {
public:
    ChatsBinding(ChatsModel& chats, const QUuid& session) : chats_(chats), session_(session) {}
    bool isChat() const override { return chats_.isChat(session_); }
    void setChat(bool chat) override { chats_.setChat(chat, session_); }

private:
    ChatsModel& chats_;
    const QUuid session_;
};

}  // namespace

TerminalChatSwitch::TerminalChatSwitch(ChatsModel& chats, const QUuid& session, QWidget* parent)
    : TerminalChatSwitch(std::make_unique<ChatsBinding>(chats, session), &chats, &ChatsModel::chatSessionsChanged,
                         parent) {}

TerminalChatSwitch::TerminalChatSwitch(std::unique_ptr<Binding> binding, QWidget* parent)
    : QWidget(parent), binding_(std::move(binding)),
      terminal_(new Button(QStringLiteral("terminal"), tr("Terminal"), this)),
      chat_(new Button(QStringLiteral("text.bubble"), tr("Chat"), this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(0);
    row->addWidget(terminal_);
    row->addWidget(chat_);
    // Comes to 2 + 60 + 2 = 64 by 2 + 22 + 2 = 26, so the layout fits the two fixed-size buttons
    // exactly.
    setFixedSize(padding + 2 * buttonSize.width() + padding, padding + buttonSize.height() + padding);
    setToolTip(Platform::KeyEquivalents::hint(tr("Switch between the terminal and chat (⇧⌘C)")));
    // Each button writes its own value, so clicking the selected one writes it again.
    connect(terminal_, &QAbstractButton::clicked, this, [this] { binding_->setChat(false); });
    connect(chat_, &QAbstractButton::clicked, this, [this] { binding_->setChat(true); });
    // The signal tells only of later changes, so the first state is read here and shown without a
    // fade.
    const bool isChat = binding_->isChat();
    terminal_->show(!isChat, false);
    chat_->show(isChat, false);
}

QAbstractButton& TerminalChatSwitch::terminalButton() const { return *terminal_; }

QAbstractButton& TerminalChatSwitch::chatButton() const { return *chat_; }

// Takes nothing from the signal: the binding is asked anew, so both buttons get their value from
// the same answer.
void TerminalChatSwitch::follow() {
    const bool isChat = binding_->isChat();
    terminal_->show(!isChat, true);
    chat_->show(isChat, true);
}

// Qt paints a parent before its children, so the buttons' fills lie over this backdrop.
void TerminalChatSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ControlPainting::fillRounded(painter, rect(), height() / 2.0,
                                 ControlPainting::withOpacity(ViewEnvironment::ink(*this).primary, backdropFill));
}
