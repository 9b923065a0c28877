// Screens and replies are whatever an agent drew or wrote: every reader of them must give a
// value or nothing for any text.

#include "TolvaCore/Chat/AgentInputBox.h"
#include "TolvaCore/Chat/ChatInputMode.h"
#include "TolvaCore/Chat/ChatModelState.h"
#include "TolvaCore/Chat/MarkdownBlock.h"
#include "TolvaCore/Chat/TerminalMenu.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    MarkdownBlock::parse(text);
    if (const auto menu = TerminalMenu::parse(text))
        for (const TerminalMenu::Option& option : menu->options) menu->keys(option, menu->selected);
    ChatInputModes::banner(text);
    for (AgentKind agent : {AgentKind::claude, AgentKind::codex}) {
        ChatModelState::detect(text, agent);
        AgentInputBox::unsentText(text, agent, {text.left(8), text.right(8)});
    }
    ChatModelName::modelCommandResult(text);
    ChatModelName::effortCommandResult(text);
    ClaudeEffort::defaultLevel(ChatModelName::displayName(text));
    return 0;
}
