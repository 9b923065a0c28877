/*
 * Reads small preferences from the user defaults, each with a fallback, and decides what happens
 * to running terminal programs on quitting. The quit behaviour is stored as a word;
 * terminalQuitPlan reads no defaults itself and takes the behaviour as an argument.
 */
#include "TolvaCore/Settings/SmallSettings.h"

#include "Platform/UserDefaults.h"

bool storedBool(const Platform::UserDefaults& defaults, const QString& key, bool fallback) {
    return defaults.boolValue(key, fallback);
}

bool KeepAwake::isEnabled(const Platform::UserDefaults& defaults) { return storedBool(defaults, key, false); }

bool TerminalSelection::copiesOnSelect(const Platform::UserDefaults& defaults) {
    return storedBool(defaults, copiesOnSelectKey, true);
}

QString QuitBehaviors::rawValue(QuitBehavior behavior) {
    switch (behavior) {
    case QuitBehavior::keepRunning: return QStringLiteral("keepRunning");
    case QuitBehavior::ask: return QStringLiteral("ask");
    case QuitBehavior::stopAll: return QStringLiteral("stopAll");
    }
    return {};
}

// Compares against rawValue, so the spelling is kept in one place. A new behaviour must also be in
// allCases to be read back.
std::optional<QuitBehavior> QuitBehaviors::fromRawValue(const QString& raw) {
    for (QuitBehavior behavior : allCases)
        if (rawValue(behavior) == raw) return behavior;
    return std::nullopt;
}

QuitBehavior QuitBehaviors::stored(const Platform::UserDefaults& defaults) {
    const QVariant value = defaults.value(key);
    // A number or boolean under the key is refused before toString could turn it into text.
    if (value.typeId() != QMetaType::QString) return QuitBehavior::keepRunning;
    return fromRawValue(value.toString()).value_or(QuitBehavior::keepRunning);
}

void QuitBehaviors::store(QuitBehavior behavior, Platform::UserDefaults& defaults) {
    defaults.setValue(key, rawValue(behavior));
}

TerminalQuitPlan terminalQuitPlan(int runningPrograms, bool canKeepRunning, bool stopRequested, bool isUpdating,
                                  QuitBehavior behavior) {
    // During an update, programs that can be kept are kept without a question, even if the
    // behaviour is ask or stopAll.
    if (isUpdating && canKeepRunning) return stopRequested ? TerminalQuitPlan::stopAll : TerminalQuitPlan::keepRunning;
    // With nothing running there is nothing to ask about.
    if (stopRequested || runningPrograms == 0) return TerminalQuitPlan::stopAll;
    switch (behavior) {
    case QuitBehavior::keepRunning:
        // Where keeping is impossible, quitting would end the programs, so two running ones lead
        // to confirmStop instead of a silent stop.
        return canKeepRunning ? TerminalQuitPlan::keepRunning : TerminalQuitPlan::confirmStop;
    case QuitBehavior::ask: return canKeepRunning ? TerminalQuitPlan::askKeepOrStop : TerminalQuitPlan::confirmStop;
    case QuitBehavior::stopAll: return TerminalQuitPlan::stopAll;
    }
    return TerminalQuitPlan::stopAll;
}
