/*
 * Shows a subagent's conversation in a window-modal dialog, with the chat view above a Done button
 * that accepts the dialog. The sheet keeps the chat itself, and the view works on the conversation
 * inside it.
 */
#include "TolvaUI/Chat/SubagentChatSheet.h"

#include "TolvaCore/Chat/ChatConversation.h"
#include "TolvaUI/Chat/ChatStyle.h"
#include "TolvaUI/Style.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QPushButton>

namespace Sheet = ChatStyle::SubagentSheet;

SubagentChatSheet::SubagentChatSheet(SubagentChat chat, ChatView::Services services, QWidget* parent)
    : QDialog(parent), chat_(std::move(chat)) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(chat_.title);
    setMinimumSize(Sheet::minimumWidth, Sheet::minimumHeight);
    resize(Sheet::idealWidth, Sheet::idealHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Reads the member, since the parameter has been moved from; the conversation must not be
    // null.
    view_ = new ChatView(*chat_.conversation, std::nullopt, 0, true, std::nullopt, {}, services);
    column->addWidget(view_, 1);
    auto* buttons = new QDialogButtonBox;
    // Being the default button, Done also answers the Enter key.
    buttons->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->setContentsMargins(Style::Spacing::medium, Style::Spacing::small, Style::Spacing::medium,
                                Style::Spacing::medium);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    column->addWidget(buttons);
}

// The view goes first: it stops the conversation as it goes.
SubagentChatSheet::~SubagentChatSheet() { delete view_; }
