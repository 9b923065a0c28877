#pragma once

#include "Tolva/Commands/MenuItem.h"
#include "TolvaCore/MenuValues.h"

#include <optional>

// The Edit menu's review-note item and the View menu's group: the inspector and its tabs,
// Markdown preview or source, and chat or terminal, for the focused main window.
namespace FilesCommands {

struct Focused {
    std::optional<InspectorNavigation> navigation;
    std::optional<ReviewNoteAction> addReviewNote;
    std::optional<MarkdownModeAction> markdownMode;
    std::optional<ChatModeToggle> chatMode;

    static Focused read();
};

MenuGroup editGroup(const Focused& focused);
MenuGroup viewGroup(const Focused& focused);

}  // namespace FilesCommands
