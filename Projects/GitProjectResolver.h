#pragma once

#include "Projects/LocalGit.h"
#include "TolvaCore/Stores/ProjectStore.h"

// Tells a repository from a plain folder with this machine's git: a repository stands for its
// main work tree, so a linked worktree or a subfolder resolves to the main checkout's folder.
class GitProjectResolver final : public ProjectResolver {
public:
    // A hung git must not keep a folder from being added: after this long it counts as plain.
    static constexpr double defaultTimeout = 10;

    explicit GitProjectResolver(QString gitProgram = LocalGit::systemGit, double timeout = defaultTimeout);

    QFuture<ResolvedFolder> resolve(QString path) override;

private:
    QString gitProgram_;
    double timeout_;
};
