#pragma once

#include "TolvaUI/Settings/SettingsPane.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

// Which panes of the settings window a query finds: by each pane's title and a fixed list
// of English and Chinese words for what it holds.
namespace SettingsSearch {

// The sidebar's order, the account first.
inline constexpr std::array<SettingsPane, 8> searchOrder = {
    SettingsPane::account, SettingsPane::general,  SettingsPane::appearance, SettingsPane::terminal,
    SettingsPane::agents,  SettingsPane::projects, SettingsPane::machines,   SettingsPane::phone,
};

const QStringList& keywords(SettingsPane pane);
// The lower-cased query split at white space; none for a query of white space alone.
QStringList terms(const QString& query);
// Every term within the pane's title and keywords; every pane matches no terms.
bool matches(SettingsPane pane, const QStringList& terms);
QList<SettingsPane> matchingPanes(const QString& query);

}  // namespace SettingsSearch
