#pragma once

#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Project.h"

#include <QString>

#include <vector>

// The git dialogs a window presents.
struct GitDialog {
    enum class Kind { push, update, rollback, newBranch, checkoutRevision };
    Kind kind = Kind::push;
    Project project;
    std::vector<LocalChange> changes;  // rollback
    QString startPoint;                // newBranch
    bool operator==(const GitDialog&) const = default;
};
