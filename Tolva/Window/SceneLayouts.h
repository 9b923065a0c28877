#pragma once

#include "Projects/Panes/PaneLayout.h"

#include <QHash>
#include <QString>
#include <QUuid>

// The texts a main window keeps its pane layouts in: "paneLayouts", one JSON object of
// layouts by workspace id, and the older "selectedTabs", pairs of workspace id "=" tab id
// joined by ",". Outside text never fails: what does not read is left out.
namespace SceneLayouts {

// Compact JSON, member names the upper-case workspace ids; the empty text when encoding fails.
QString encodeLayouts(const QHash<QUuid, PaneLayout>& layouts);
// All or nothing for the layouts: text that is not a JSON object, or holds one value that is
// not a layout, gives none. Members whose names are not ids are dropped; of two names for one
// id the first met wins.
QHash<QUuid, PaneLayout> decodeLayouts(const QString& text);
// Malformed pairs are dropped; a later pair for a workspace replaces an earlier one.
QHash<QUuid, QUuid> decodeLegacyTabs(const QString& text);

}  // namespace SceneLayouts
