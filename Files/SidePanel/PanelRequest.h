#pragma once

#include "TolvaCore/MenuValues.h"

#include <QString>
#include <QUuid>

#include <array>
#include <optional>

// The tabs as stored and shown.
namespace InspectorTabs {
inline constexpr std::array<InspectorTab, 3> all{InspectorTab::files, InspectorTab::search, InspectorTab::changes};
QString rawValue(InspectorTab tab);
// Exactly the three raw values; anything else is no tab.
std::optional<InspectorTab> fromRawValue(const QString& raw);
// The tooltip of the tab's button.
QString help(InspectorTab tab);
QString name(InspectorTab tab);
QString symbol(InspectorTab tab);
}  // namespace InspectorTabs

// A wish for the inspector to show a tab, and maybe reveal an entry of the file tree. A new id
// makes a new wish: the panel acts on each id once.
struct InspectorRequest {
    InspectorTab tab = InspectorTab::files;
    std::optional<QString> reveal;
    QUuid id;
    bool operator==(const InspectorRequest&) const = default;
};
