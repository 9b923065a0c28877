/*
 * Turns the values published for the focused window into menu items. Focused::read() takes one
 * snapshot and the two builders work from that alone, so they must be given a new one to show a
 * change. A value that is absent leaves its items in place with empty actions.
 */
#include "Tolva/Commands/FilesCommands.h"

#include <QCoreApplication>

namespace FilesCommands {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("FilesCommands", text); }

}  // namespace

Focused Focused::read() {
    // The values are matched by position, so their order must follow the fields of Focused.
    const auto& values = Platform::FocusedValues::shared();
    return {values.value(MenuValues::inspectorNavigation), values.value(MenuValues::addReviewNote),
            values.value(MenuValues::markdownMode), values.value(MenuValues::chatMode)};
}

MenuGroup editGroup(const Focused& focused) {
    return {MenuItem::separator(),
            actionItem(QStringLiteral("addReviewNote"), tr("Add Note for the AI"), QStringLiteral("⇧⌘A"),
                       focused.addReviewNote ? focused.addReviewNote->perform : nullptr)};
}

MenuGroup viewGroup(const Focused& focused) {
    const auto& navigation = focused.navigation;
    std::function<void()> toggle, files, search, changes;
    if (navigation) {
        toggle = navigation->toggle;
        // Each function below holds its own copy of show, so it doesn't depend on the snapshot
        // still existing when the item is chosen. A navigation without show leaves these three
        // empty but keeps its toggle.
        if (const auto show = navigation->show) {
            files = [show] { show(InspectorTab::files); };
            search = [show] { show(InspectorTab::search); };
            changes = [show] { show(InspectorTab::changes); };
        }
    }
    // Absent values count as inspector hidden, source shown and terminal shown, which gives "Show
    // Files and Changes", "Show Markdown Preview" and "Show Chat": a title names what choosing the
    // item does, not the present state.
    const bool shown = navigation && navigation->isShown;
    const bool showsSource = !focused.markdownMode || focused.markdownMode->showsSource;
    const bool isChat = focused.chatMode && focused.chatMode->isChat;
    // The ids stay fixed while the titles flip, so the menu bar only retitles its actions.
    return {
        actionItem(QStringLiteral("inspector"), shown ? tr("Hide Files and Changes") : tr("Show Files and Changes"),
                   QStringLiteral("⌘L"), toggle),
        actionItem(QStringLiteral("showFiles"), tr("Show Files"), QStringLiteral("⇧⌘E"), files),
        actionItem(QStringLiteral("searchFiles"), tr("Search in Files"), QStringLiteral("⇧⌘F"), search),
        actionItem(QStringLiteral("showChanges"), tr("Show Changes"), QStringLiteral("⇧⌘G"), changes),
        MenuItem::separator(),
        actionItem(QStringLiteral("markdown"), showsSource ? tr("Show Markdown Preview") : tr("Show Markdown Source"),
                   QStringLiteral("⇧⌘V"), focused.markdownMode ? focused.markdownMode->toggle : nullptr),
        actionItem(QStringLiteral("chat"), isChat ? tr("Show Terminal") : tr("Show Chat"), QStringLiteral("⇧⌘C"),
                   focused.chatMode ? focused.chatMode->toggle : nullptr),
        MenuItem::separator(),
    };
}

}  // namespace FilesCommands
