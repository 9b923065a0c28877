#pragma once

// Single-value settings kept directly in the user defaults, read and written by several
// parts of the application.

#include <QString>

#include <array>
#include <optional>

namespace Platform {
class UserDefaults;
}

namespace KeepAwake {
inline const QString key = QStringLiteral("keepsMacAwake");
bool isEnabled(const Platform::UserDefaults& defaults);
}  // namespace KeepAwake

namespace ProjectIconSettings {
inline const QString fromProjectKey = QStringLiteral("projectIcons.fromProject");
inline const QString gitHubAvatarsKey = QStringLiteral("projectIcons.gitHubAvatars");
}  // namespace ProjectIconSettings

namespace TerminalSelection {
inline const QString copiesOnSelectKey = QStringLiteral("copiesOnSelect");
bool copiesOnSelect(const Platform::UserDefaults& defaults);
}  // namespace TerminalSelection

// What quitting does with running terminals.
enum class QuitBehavior { keepRunning, ask, stopAll };

namespace QuitBehaviors {
inline const QString key = QStringLiteral("quitBehavior");
inline constexpr std::array<QuitBehavior, 3> allCases = {QuitBehavior::keepRunning, QuitBehavior::ask,
                                                         QuitBehavior::stopAll};
QString rawValue(QuitBehavior behavior);
std::optional<QuitBehavior> fromRawValue(const QString& raw);
// keepRunning unless the key holds the raw value of a case.
QuitBehavior stored(const Platform::UserDefaults& defaults);
void store(QuitBehavior behavior, Platform::UserDefaults& defaults);
}  // namespace QuitBehaviors

// The boolean stored under `key`, `fallback` when unset or not a boolean.
bool storedBool(const Platform::UserDefaults& defaults, const QString& key, bool fallback);

// What the quit flow does with the daemon's terminals.
enum class TerminalQuitPlan { keepRunning, stopAll, askKeepOrStop, confirmStop };

// `runningPrograms`: sessions whose foreground program is not the shell; `canKeepRunning`:
// the terminals outlive the application; `stopRequested`: the user asked to stop them all.
TerminalQuitPlan terminalQuitPlan(int runningPrograms, bool canKeepRunning, bool stopRequested, bool isUpdating,
                                  QuitBehavior behavior);
