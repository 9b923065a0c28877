#pragma once

// The values a main window's views publish for the menu bar (see Platform::FocusedValues),
// with their keys.

#include "Platform/Desktop/FocusedValues.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// The sides a pane splits on, in the workspace's order.
enum class PaneEdge { leading, trailing, top, bottom };

// The workspaces, tabs and panes of a main window.
struct WorkspaceNavigation {
    struct Entry {
        QUuid id;
        QString title;
        bool operator==(const Entry&) const = default;
    };
    struct Guest {
        // The place the window returns to.
        QString origin;
        std::function<void()> dismiss;
    };
    QList<Entry> workspaces;
    std::optional<QUuid> selectedWorkspace;
    std::function<void(const QUuid&)> selectWorkspace;
    int tabCount = 0;
    std::function<void(int step)> selectAdjacentTab;
    int paneCount = 0;
    std::function<void(int step)> selectAdjacentPane;
    // Absent where the window cannot split.
    std::function<void(PaneEdge)> splitWithNewTerminal;
    std::optional<Guest> guest;
};

struct DocumentAction {
    std::function<void()> perform;
};

// The inspector's tabs, in their order.
enum class InspectorTab { files, search, changes };

struct InspectorNavigation {
    bool isShown = false;
    std::function<void(InspectorTab)> show;
    std::function<void()> toggle;
};

struct ReviewNoteAction {
    std::function<void()> perform;
};

struct MarkdownModeAction {
    bool showsSource = false;
    std::function<void()> toggle;
};

struct ChatModeToggle {
    bool isChat = false;
    std::function<void()> toggle;
};

// The git actions for the project of a window's selection; an absent optional action
// disables its item.
struct GitMenuActions {
    std::function<void()> commit;
    std::function<void()> push;
    std::function<void()> update;
    std::function<void()> fetch;
    std::function<void()> rollback;
    std::function<void()> showLog;
    std::function<void()> showHistory;
    std::function<void()> newBranch;
    std::function<void()> checkoutRevision;
};

namespace MenuValues {
inline const Platform::FocusedKey<QUuid> selectedSessionID{QStringLiteral("selectedSessionID")};
inline const Platform::FocusedKey<WorkspaceNavigation> workspaceNavigation{QStringLiteral("workspaceNavigation")};
inline const Platform::FocusedKey<DocumentAction> closeCurrentDocument{QStringLiteral("closeCurrentDocument")};
inline const Platform::FocusedKey<DocumentAction> saveCurrentDocument{QStringLiteral("saveCurrentDocument")};
inline const Platform::FocusedKey<InspectorNavigation> inspectorNavigation{QStringLiteral("inspectorNavigation")};
inline const Platform::FocusedKey<ReviewNoteAction> addReviewNote{QStringLiteral("addReviewNote")};
inline const Platform::FocusedKey<MarkdownModeAction> markdownMode{QStringLiteral("markdownMode")};
inline const Platform::FocusedKey<ChatModeToggle> chatMode{QStringLiteral("chatMode")};
inline const Platform::FocusedKey<GitMenuActions> gitMenu{QStringLiteral("gitMenu")};
}  // namespace MenuValues
