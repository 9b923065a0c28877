#pragma once

#include "Files/GitLog/GitLogController.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Project.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SourceControlModel;

// One item of the log's commit menu, or a separator.
struct GitLogMenuEntry {
    QString title;
    bool enabled = false;
    std::function<void()> action;
    bool isSeparator = false;

    static GitLogMenuEntry separator() { return {{}, false, {}, true}; }
};

// The commit menu: copying, opening the commit, and the git operations and dialogs that
// start through the source control model. It never runs git itself.
namespace GitLogMenu {

struct Context {
    std::shared_ptr<GitLogController> controller;
    std::optional<Project> project;     // none: no git operations
    std::optional<GitChanges> changes;  // the repository's state, for the upstream test
    SourceControlModel* sourceControl = nullptr;
    std::function<void(const GitCommit&)> showChanges;
    std::function<void(const QUrl&)> openURL;
};

// The entries for the clicked commit and the commits the click applies to.
std::vector<GitLogMenuEntry> entries(const GitCommit& clicked, const std::vector<GitCommit>& targets,
                                     const Context& context);

// Clears the clipboard, then puts the text on it.
void copy(const QString& text);

}  // namespace GitLogMenu
