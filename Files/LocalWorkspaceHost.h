#pragma once

#include "TolvaCore/Git/WorkspaceHost.h"

#include <QString>
#include <QStringList>

#include <optional>

// This machine's workspace host: git runs in the given folder, each on a thread of its own.
// A run that outlasts its time-out is killed and answers with what git wrote until then.
class LocalWorkspaceHost final : public WorkspaceGit {
public:
    // `environment` ("NAME=value" entries) replaces ours for git when given.
    explicit LocalWorkspaceHost(QString gitProgram = QStringLiteral("/usr/bin/git"),
                                std::optional<QStringList> environment = std::nullopt);

    QFuture<std::optional<GitRun>> git(const QStringList& arguments, const QString& directory, double timeout,
                                       const std::optional<QByteArray>& input) override;
    QFuture<std::optional<GitRun>> gitOperation(const QStringList& arguments, const QString& directory,
                                                double timeout, const std::optional<QByteArray>& input) override;

private:
    QFuture<std::optional<GitRun>> run(const QStringList& arguments, const QString& directory, double timeout,
                                       const std::optional<QByteArray>& input) const;

    QString gitProgram_;
    std::optional<QStringList> environment_;
};
