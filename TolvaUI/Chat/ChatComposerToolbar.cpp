/*
 * Sorts the composer's controls into two wrapping groups and turns clicks into calls on the
 * conversation or the composer area. Status and model label are pushed in, the rest is read from
 * the conversation, and refresh() derives from them what is shown and enabled, so a change in the
 * conversation shows here once refresh() runs. The agent's model panel sits in a popover whose
 * hiding, whatever caused it, leads to dismissPanels(). One width test settles both the reported
 * height and the direction of the row.
 */
#include "TolvaUI/Chat/ChatComposerToolbar.h"

#include "Platform/Async/MainTask.h"
#include "TolvaCore/Chat/ChatConversation.h"
#include "TolvaCore/Voice/VoiceInput.h"
#include "TolvaUI/Chat/ChatItemKit.h"
#include "TolvaUI/Chat/ChatStyle.h"
#include "TolvaUI/Composer/ChatAttachmentChooser.h"
#include "TolvaUI/Composer/ChatModeMenu.h"
#include "TolvaUI/Composer/ChatModelMenu.h"
#include "TolvaUI/Composer/ChatPanelView.h"
#include "TolvaUI/Composer/ChatSendButton.h"
#include "TolvaUI/Composer/ChatVoiceArea.h"
#include "TolvaUI/Composer/ComposerChip.h"
#include "TolvaUI/Controls/FlowLayout.h"

#include <QBoxLayout>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QResizeEvent>
#include <QShortcut>

namespace Toolbar = ChatStyle::Toolbar;

namespace {

// A symbol carries no text, so the help string doubles as the accessible name for screen readers.
ComposerChip* symbolChip(const QString& symbol, double size, const QString& help) {
    auto* chip = new ComposerChip({});
    chip->content().addWidget(new ComposerSymbol(symbol, size));
    chip->setToolTip(help);
    chip->setAccessibleName(help);
    return chip;
}

ComposerChip* textChip(const QString& text, const QFont& font, const QString& help) {
    auto* chip = new ComposerChip({});
    auto* label = new QLabel(text);
    label->setFont(font);
    chip->content().addWidget(label);
    chip->setToolTip(help);
    return chip;
}

}  // namespace

// services.style is dereferenced here and must be set; defaults is needed only together with
// voice, and clock once a mode menu or the panel gets built. The closing refresh() gives the
// controls their first state, such as a hidden stop button while no status is known.
ChatComposerToolbar::ChatComposerToolbar(ChatConversation& conversation, ChatComposerArea& area,
                                         ChatComposerServices services, QWidget* parent)
    : QWidget(parent), conversation_(conversation), area_(area), services_(services),
      row_(new QBoxLayout(QBoxLayout::LeftToRight, this)), leading_(new QWidget), trailing_(new QWidget),
      leadingFlow_(new FlowLayout(Toolbar::spacing, leading_)),
      trailingFlow_(new FlowLayout(Toolbar::spacing, trailing_)),
      attach_(symbolChip(QStringLiteral("plus"), Toolbar::attachSize, QStringLiteral("Attach files"))),
      commands_(textChip(QStringLiteral("/"), ChatItemKit::codeFont(Toolbar::tokenSize, QFont::DemiBold),
                         QStringLiteral("Commands"))),
      mention_(textChip(QStringLiteral("@"), ChatItemKit::systemFont(Toolbar::tokenSize, QFont::DemiBold),
                        QStringLiteral("Mention a file"))),
      stop_(new ChatSendButton(QStringLiteral("stop.fill"), Toolbar::stopSize, {false}, *services.style)),
      send_(new ChatSendButton(QStringLiteral("arrow.up"), Toolbar::sendSize, {true}, *services.style)) {
    row_->setContentsMargins(Toolbar::horizontal, 0, Toolbar::horizontal, Toolbar::bottom);
    row_->setSpacing(Toolbar::spacerMinimum);
    row_->addWidget(leading_, 1);
    row_->addWidget(trailing_, 0, Qt::AlignRight);
    leadingFlow_->addWidget(attach_);
    leadingFlow_->addWidget(commands_);
    leadingFlow_->addWidget(mention_);
    if (services_.voice) {
        dictate_ = symbolChip(QStringLiteral("mic"), Toolbar::dictateSize, QStringLiteral("Dictate"));
        addVoiceStyleMenu(*dictate_, *services_.defaults);
        connect(dictate_, &QAbstractButton::clicked, this, [this] { services_.voice->start(); });
        trailingFlow_->addWidget(dictate_);
    }
    stop_->setToolTip(QStringLiteral("Stop (Ctrl+.)"));
    connect(stop_, &QAbstractButton::clicked, this,
            [this] { Platform::launch(&conversation_, conversation_.interrupt()); });
    // The shortcut answers anywhere in the window and even while the stop button is hidden, so the
    // handler has to check the status itself before it interrupts.
    auto* stopKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period), this);
    stopKey->setContext(Qt::WindowShortcut);
    connect(stopKey, &QShortcut::activated, this, [this] {
        if (status_ == AgentStatus::working) Platform::launch(&conversation_, conversation_.interrupt());
    });
    trailingFlow_->addWidget(stop_);
    send_->setToolTip(QStringLiteral("Send (↩)"));
    connect(send_, &QAbstractButton::clicked, &area_, &ChatComposerArea::sendDraft);
    trailingFlow_->addWidget(send_);

    connect(attach_, &QAbstractButton::clicked, this, [this] { area_.attachFiles(chooseAttachments(this)); });
    connect(commands_, &QAbstractButton::clicked, this, [this] { area_.insertToken(QStringLiteral("/")); });
    connect(mention_, &QAbstractButton::clicked, this, [this] { area_.insertToken(QStringLiteral("@")); });
    refresh();
}

ChatComposerToolbar::~ChatComposerToolbar() = default;

// Height calculation and resize both ask this, so the reported height matches the direction the
// row takes. With width hints of 200 and 120 and a gap of 8, an inner width of 328 still fits and
// 327 does not.
bool ChatComposerToolbar::fitsOneLine(int inner) const {
    return leading_->sizeHint().width() + Toolbar::spacerMinimum + trailing_->sizeHint().width() <= inner;
}

int ChatComposerToolbar::heightForWidth(int width) const {
    const int inner = width - 2 * Toolbar::horizontal;
    // On one line the leading group gets what the trailing group and the gap leave over, and the
    // taller group counts. Stacked, each has the full inner width and the same gap lies between
    // them: heights of 30 and 30 with a gap of 8 make 68.
    const int ends =
        fitsOneLine(inner)
            ? std::max(leading_->heightForWidth(inner - Toolbar::spacerMinimum - trailing_->sizeHint().width()),
                       trailing_->sizeHint().height())
            : leading_->heightForWidth(inner) + Toolbar::spacerMinimum + trailing_->heightForWidth(inner);
    return ends + Toolbar::bottom;
}

// The minimum width covers just the side margins, so the controls wrap instead of keeping the
// composer from getting narrow. The height is the one for a practically unlimited width.
QSize ChatComposerToolbar::minimumSizeHint() const {
    return {2 * Toolbar::horizontal, heightForWidth(QWIDGETSIZE_MAX / 2)};
}

void ChatComposerToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool oneLine = fitsOneLine(width() - 2 * Toolbar::horizontal);
    const auto direction = oneLine ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (row_->direction() != direction) row_->setDirection(direction);
}

// Tests isHidden() rather than isVisible(), so the answer rests on the menu's own state and holds
// while the toolbar or its window isn't shown.
ChatModeMenu* ChatComposerToolbar::modeMenu() const { return mode_ && !mode_->isHidden() ? mode_ : nullptr; }

ChatSendButton* ChatComposerToolbar::stopButton() const { return stop_->isHidden() ? nullptr : stop_; }

ChatPanelView* ChatComposerToolbar::panel() const { return popover_ && popover_->isVisible() ? panel_ : nullptr; }

void ChatComposerToolbar::setStatus(std::optional<AgentStatus> status) {
    status_ = status;
    refresh();
}

void ChatComposerToolbar::setModelLabel(std::optional<ChatModelState> label) {
    if (label == modelLabel_) return;
    // A label that came or went needs the menu built or deleted; a changed value updates the
    // existing menu in place.
    const bool shapeChanged = label.has_value() != modelLabel_.has_value();
    modelLabel_ = std::move(label);
    if (shapeChanged || !model_)
        rebuildModelMenu();
    else if (modelLabel_)
        model_->setState(*modelLabel_);
}

void ChatComposerToolbar::rebuildModelMenu() {
    delete std::exchange(model_, nullptr);
    if (!modelLabel_) return;
    ChatModelMenu::Actions actions;
    // The agent decides what the menu can do: Claude gets direct model and effort choices, Codex
    // opens its own panel, and for another agent the actions stay unset.
    if (conversation_.agent() == AgentKind::claude) {
        actions.chooseModel = [this](const ChatModelChoice& choice) {
            Platform::launch(&conversation_, conversation_.setModel(choice.alias));
        };
        actions.chooseEffort = [this](const QString& level) {
            Platform::launch(&conversation_, conversation_.setEffort(level));
        };
    } else if (conversation_.agent() == AgentKind::codex) {
        actions.openPanel = [this] { showPanel(); };
    }
    model_ = new ChatModelMenu(conversation_.agent(), *modelLabel_, std::move(actions));
    // The first of the trailing controls, before dictation.
    trailingFlow_->insertWidget(0, model_);
    refresh();
}

void ChatComposerToolbar::refresh() {
    const bool waiting = status_ == AgentStatus::needsInput;
    if (const auto& mode = conversation_.mode()) {
        auto choices = ChatInputModes::choices(mode, conversation_.seenModes());
        // Made when the conversation first reports a mode and kept from then on: a mode that goes
        // away hides the menu, and the show() below brings it back.
        if (!mode_) {
            mode_ = new ChatModeMenu(
                *mode, choices, conversation_.isSwitchingMode(),
                [this](ChatInputMode chosen) { Platform::launch(&conversation_, conversation_.switchMode(chosen)); },
                *services_.clock, *services_.style);
            leadingFlow_->insertWidget(leadingFlow_->indexOf(mention_) + 1, mode_);
        } else {
            mode_->setState(*mode, std::move(choices), conversation_.isSwitchingMode());
        }
        mode_->show();
        mode_->setEnabled(!waiting && !conversation_.isSwitchingMode());
    } else if (mode_) {
        mode_->hide();
    }
    if (model_) model_->setEnabled(!waiting);
    stop_->setVisible(status_ == AgentStatus::working);
    // A draft of spaces and line breaks counts as empty, yet one attachment is enough to send
    // without text.
    const bool nothing = conversation_.draft().trimmed().isEmpty() && conversation_.attachments().empty();
    send_->setEnabled(!nothing && !conversation_.isSending());
    if (panel_) {
        panel_->setState(conversation_.panel(), conversation_.isPanelBusy());
        popover_->adjustSize();
    }
}

// The Codex model panel: the agent's own picker, read from its screen, in a popover.
void ChatComposerToolbar::showPanel() {
    if (!popover_) {
        popover_ = new QFrame(this, Qt::Popup);
        popover_->setFrameShape(QFrame::StyledPanel);
        auto* column = new QVBoxLayout(popover_);
        column->setContentsMargins(0, 0, 0, 0);
        panel_ = new ChatPanelView(
            conversation_.panel(), conversation_.isPanelBusy(),
            [this](const TerminalMenu::Option& option) {
                // The lambda captures nothing and takes its values as parameters: those are copied
                // into the coroutine's frame, while captures would die with this temporary closure
                // at the end of the statement. The popover closes once the conversation has no
                // panel left, so a choice that leads to a further step keeps it open.
                Platform::launch(this, [](ChatComposerToolbar* self, TerminalMenu::Option chosen) -> Platform::Task<> {
                    auto choosing = self->conversation_.choosePanelOption(chosen);
                    co_await choosing;
                    if (!self->conversation_.panel()) self->closePanel();
                }(this, option));
            },
            [this] {
                Platform::launch(this, [](ChatComposerToolbar* self) -> Platform::Task<> {
                    auto closing = self->conversation_.closePanel();
                    co_await closing;
                    if (!self->conversation_.panel()) self->closePanel();
                }(this));
            },
            *services_.clock, *services_.style);
        column->addWidget(panel_);
        popover_->installEventFilter(this);
        connect(popover_, &QObject::destroyed, this, [this] { popover_ = nullptr; });
    }
    QWidget* anchor = model_ ? static_cast<QWidget*>(model_) : this;
    // The size has to be settled before the move, because the height sets the place: a popover 240
    // high starts 240 above the anchor's top edge and ends right on it.
    popover_->adjustSize();
    popover_->move(anchor->mapToGlobal(QPoint(0, -popover_->height())));
    popover_->show();
    Platform::launch(this, [](ChatComposerToolbar* self) -> Platform::Task<> {
        auto opening = self->conversation_.openPanel(QStringLiteral("/model"));
        const bool opened = co_await opening;
        if (!opened) self->closePanel();
    }(this));
}

void ChatComposerToolbar::closePanel() {
    if (popover_ && popover_->isVisible()) popover_->hide();
}

// A Qt::Popup also closes itself on a press outside, without going through closePanel(), so the
// Hide event is what both ways share. The event is passed on, not swallowed.
bool ChatComposerToolbar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == popover_ && event->type() == QEvent::Hide) panelClosed();
    return QWidget::eventFilter(watched, event);
}

// However the popover went, the agent is taken out of its panel.
void ChatComposerToolbar::panelClosed() { Platform::launch(&conversation_, conversation_.dismissPanels()); }
