#pragma once

#include "TolvaCore/Git/GitRecords.h"

#include <optional>

// The state of a project's changes as the inspector shows it.
struct ChangesState {
    enum class Kind { ready, loading, unavailable };
    Kind kind = Kind::loading;
    std::optional<GitChanges> changes;  // ready
    bool operator==(const ChangesState&) const = default;
};
