#pragma once

#include <QColor>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace Platform {
class UserDefaults;
}

// The panes of the settings window.
enum class SettingsPane { general, appearance, terminal, agents, projects, machines, phone, account };

namespace SettingsPanes {

inline constexpr std::array<SettingsPane, 8> all = {
    SettingsPane::general,  SettingsPane::appearance, SettingsPane::terminal, SettingsPane::agents,
    SettingsPane::projects, SettingsPane::machines,   SettingsPane::phone,    SettingsPane::account,
};
// The pane the settings window shows, as its raw value.
inline const QString storageKey = QStringLiteral("settingsPane");

QString rawValue(SettingsPane pane);
std::optional<SettingsPane> fromRawValue(QStringView rawValue);
// The row of a pane: its title, its symbol and the colour of its icon tile.
QString title(SettingsPane pane);
QString symbol(SettingsPane pane);
QColor color(SettingsPane pane);
// The stored pane; general where nothing valid is stored.
SettingsPane stored(const Platform::UserDefaults& defaults);

// Chooses the pane the settings window shows; the caller then opens that window.
void select(Platform::UserDefaults& defaults, SettingsPane pane);

}  // namespace SettingsPanes
