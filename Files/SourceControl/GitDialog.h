#pragma once

#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Project.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

// The one git dialog open in the application, with the project it works on and what it shows.
struct GitDialog {
    struct Push {
        friend bool operator==(const Push&, const Push&) = default;
    };
    struct Update {
        friend bool operator==(const Update&, const Update&) = default;
    };
    struct Rollback {
        std::vector<LocalChange> changes;
        friend bool operator==(const Rollback&, const Rollback&) = default;
    };
    struct NewBranch {
        std::optional<QString> start;  // none: HEAD
        QString startName;             // how the dialog names the start
        friend bool operator==(const NewBranch&, const NewBranch&) = default;
    };
    struct NewTag {
        GitCommit commit;
        friend bool operator==(const NewTag&, const NewTag&) = default;
    };
    struct Reset {
        GitCommit commit;
        friend bool operator==(const Reset&, const Reset&) = default;
    };
    struct Reword {
        GitCommit commit;
        friend bool operator==(const Reword&, const Reword&) = default;
    };
    struct CheckoutRevision {
        friend bool operator==(const CheckoutRevision&, const CheckoutRevision&) = default;
    };
    // A checkout git refused because it would overwrite local changes.
    struct SmartCheckout {
        QStringList arguments;
        QString name;
        friend bool operator==(const SmartCheckout&, const SmartCheckout&) = default;
    };
    struct RenameBranch {
        GitBranchList::Branch branch;
        friend bool operator==(const RenameBranch&, const RenameBranch&) = default;
    };
    struct DeleteBranch {
        GitBranchList::Branch branch;
        bool force = false;
        friend bool operator==(const DeleteBranch&, const DeleteBranch&) = default;
    };
    using Case = std::variant<Push, Update, Rollback, NewBranch, NewTag, Reset, Reword, CheckoutRevision, SmartCheckout,
                              RenameBranch, DeleteBranch>;

    Project project;
    Case shown;

    // The case, the project's id and the case's data: two dialogs showing other data differ.
    QString id() const;
    friend bool operator==(const GitDialog&, const GitDialog&) = default;
};
