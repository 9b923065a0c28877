#pragma once

// Where a link was clicked: the machine and workspace its files open in, and the folders a
// relative path is tried in.

#include "Platform/Async/MainTask.h"
#include "TolvaCore/Git/WorkspaceHost.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

struct LinkContext {
    std::optional<QUuid> machine;
    std::shared_ptr<WorkspaceHost> host;
    QUuid workspace;
    QString root;
    QStringList directories;      // tried in order before the root
    std::optional<QString> home;  // none: "~" paths don't resolve

    struct Resolved {
        QString path;
        bool isFolder = false;
        bool operator==(const Resolved&) const = default;
    };

    // The first candidate its parent folder lists, or none.
    Platform::Task<std::optional<Resolved>> resolve(const QString& path) const;
    // Absolute, without ".", "..", empty components or a trailing "/"; symbolic links not followed.
    static QString normalizedPath(const QString& path);
    // The candidates of a path as written, normalised, each once, in the order they are tried.
    QStringList candidates(const QString& path) const;
};
