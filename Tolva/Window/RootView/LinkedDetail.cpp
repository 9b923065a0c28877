#include "Tolva/Window/RootView.h"

#include <QApplication>

// What the window gives the view of a linked session: the documents kept open beside it and
// where the file links clicked in it open.

QList<SidebarItem> RootView::linkedDocumentTabs(const WindowLinkedSessions::Presentation& shown) const {
    QList<SidebarItem> tabs;
    for (const OpenDocument& document : models_.neighbours.documents->documents(shown.project.id))
        tabs << documentItem(document);
    return tabs;
}

std::optional<LinkContext> RootView::linkedLinkContext(const WindowLinkedSessions::Presentation& shown) const {
    std::shared_ptr<WorkspaceHost> host = models_.neighbours.changes->host(shown.project);
    if (!host) return std::nullopt;
    const QString folder = shown.session.directory.value_or(shown.project.path);
    return LinkContext{shown.project.machine, std::move(host), shown.project.id,
                       shown.isTerminalsGroup ? folder : shown.project.path, {folder}, std::nullopt};
}

void RootView::openLinkedLink(const TextLink& link, const WindowLinkedSessions::Presentation& shown) {
    const auto context = linkedLinkContext(shown);
    if (!context) {
        QApplication::beep();
        return;
    }
    models_.neighbours.documents->openLink(link, *context);
}
