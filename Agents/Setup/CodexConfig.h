#pragma once

#include "Agents/Setup/SetupEnvironment.h"

#include <QString>
#include <QStringList>

#include <optional>

// A read-only look at Codex's "config.toml": its feature switches and the trust it keeps for
// each hook handler. Codex writes the file; we never do.
struct CodexConfig {
    QString path;  // "config.toml" inside the Codex home folder

    // CODEX_HOME made canonical, else ~/.codex.
    static QString directory(const SetupEnvironment& environment, const QString& home);
    // The flag's value in the "features" table (or as a dotted key at the top level); the
    // last boolean setting wins.
    static std::optional<bool> featureFlag(const QString& name, const QString& text);
    static bool hooksDisabled(const QString& text);
    // path:event_in_snake_case:index:0
    static QString hookKey(const QString& hooksPath, const QString& event, int index);
    static bool hasTrustState(const QStringList& keys, const QString& text);
};
