#pragma once

#include "TolvaCore/Git/WorkspaceHost.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// This machine's workspace host. Git runs as a child of its own for each run, with the
// repository folder given by "-C", never through a shell, and never asks at a prompt.
// Reading runs take no optional locks; operations run with the login shell's environment
// when the host uses it, and never open an editor.
class LocalWorkspaceHost final : public WorkspaceGit {
public:
    static inline const QString standardGit = QStringLiteral("/usr/bin/git");

    explicit LocalWorkspaceHost(QString gitProgram = standardGit, bool usesLoginShell = false);
    // The host the application gives its local projects: git at its place, operations with
    // the login shell's environment.
    static std::shared_ptr<LocalWorkspaceHost> withLoginShell();

    QFuture<std::optional<GitRun>> git(const QStringList& arguments, const QString& directory, double timeout,
                                       const std::optional<QByteArray>& input) override;
    QFuture<std::optional<GitRun>> gitOperation(const QStringList& arguments, const QString& directory,
                                                double timeout, const std::optional<QByteArray>& input) override;

    bool usesLoginShell() const { return usesLoginShell_; }

private:
    enum class Kind { reading, operation };
    QFuture<std::optional<GitRun>> run(Kind kind, const QStringList& arguments, const QString& directory,
                                       double timeout, const std::optional<QByteArray>& input) const;

    QString gitProgram_;
    bool usesLoginShell_;
};
