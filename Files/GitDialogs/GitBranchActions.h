#pragma once

#include "Files/SourceControl/SourceControlModel.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Project.h"

#include <functional>

class QMenu;

// What can be done with one branch, as the items of a menu: check it out, branch from it,
// merge it, rebase onto it, push it, update the project, rename or delete it. Each item
// opens a git dialog or starts an operation through the model, handed to `perform`, which
// decides when it runs. Every item is off while the project runs an operation.
namespace GitBranchActions {

using Perform = std::function<void(std::function<void()> action)>;

// `branches` is the whole list the branch was taken from.
void addItems(QMenu& menu, const GitBranchList::Branch& branch, const GitBranchList& branches, const Project& project,
              SourceControlModel& sourceControl, const Perform& perform);

// A text in a menu item's title, shown as it is: no "&" becomes a mnemonic.
QString menuText(QString text);

}  // namespace GitBranchActions
