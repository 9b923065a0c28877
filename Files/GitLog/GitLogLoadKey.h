#pragma once

#include "TolvaCore/Git/GitLogFilter.h"
#include "TolvaCore/Git/GitRecords.h"

#include <QString>

#include <optional>

// What the log view loads for: the parts of the repository's state that can change the
// history, the filter, and whether the machine is reached. A change of any of them loads again.
struct GitLogLoadKey {
    QString state;
    GitLogFilter filter;
    bool connected = false;

    static GitLogLoadKey of(const std::optional<GitChanges>& changes, const GitLogFilter& filter, bool connected) {
        return {GitChanges::reloadKey(changes), filter, connected};
    }
    friend bool operator==(const GitLogLoadKey&, const GitLogLoadKey&) = default;
};
