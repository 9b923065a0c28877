#pragma once

#include "TolvaCore/MenuValues.h"

#include <QString>
#include <QUuid>

#include <optional>

// A wish for the inspector to show a tab, and maybe reveal an entry of the file tree. A new id
// makes a new wish: the panel acts on each id once.
struct InspectorRequest {
    InspectorTab tab = InspectorTab::files;
    std::optional<QString> reveal;
    QUuid id;
    bool operator==(const InspectorRequest&) const = default;
};
