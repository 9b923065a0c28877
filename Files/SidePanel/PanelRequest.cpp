/*
 * Maps each side panel tab to its stored text, tooltip, name and icon symbol through switches
 * without a default, which lets a compiler warn when a new tab is left out.
 */
#include "Files/SidePanel/PanelRequest.h"

#include <QObject>

namespace InspectorTabs {

QString rawValue(InspectorTab tab) {
    switch (tab) {
    case InspectorTab::files: return QStringLiteral("files");
    case InspectorTab::search: return QStringLiteral("search");
    case InspectorTab::changes: return QStringLiteral("changes");
    }
    // Reached only by a value outside the enumeration, which falls back to files.
    return QStringLiteral("files");
}

// Searches by way of rawValue, so both directions share one table. The match is exact: "search" is
// found, "Search" gives nothing.
std::optional<InspectorTab> fromRawValue(const QString& raw) {
    for (const InspectorTab tab : all)
        if (rawValue(tab) == raw) return tab;
    return std::nullopt;
}

QString help(InspectorTab tab) {
    switch (tab) {
    case InspectorTab::files: return QObject::tr("Files (⇧⌘E)");
    case InspectorTab::search: return QObject::tr("Search (⇧⌘F)");
    case InspectorTab::changes: return QObject::tr("Changes (⇧⌘G)");
    }
    return {};
}

QString name(InspectorTab tab) {
    switch (tab) {
    case InspectorTab::files: return QObject::tr("Files");
    case InspectorTab::search: return QObject::tr("Search");
    case InspectorTab::changes: return QObject::tr("Changes");
    }
    return {};
}

QString symbol(InspectorTab tab) {
    switch (tab) {
    case InspectorTab::files: return QStringLiteral("folder");
    case InspectorTab::search: return QStringLiteral("magnifyingglass");
    case InspectorTab::changes: return QStringLiteral("arrow.triangle.branch");
    }
    return {};
}

}  // namespace InspectorTabs
