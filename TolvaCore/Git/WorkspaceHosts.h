#pragma once

#include "TolvaCore/Git/WorkspaceHost.h"
#include "TolvaCore/Project.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <concepts>
#include <functional>
#include <memory>

// Which host serves a project's files and git: a linked machine's daemon, else an ssh machine's
// connection, else this computer. A project on a machine that neither serves, or that can't be
// reached now, has none. Copies share the same sources.
class WorkspaceHosts {
public:
    // The projects on one kind of machine.
    class Machines {
    public:
        virtual bool serves(const QUuid& machine) const = 0;
        // None while the machine can't be reached.
        virtual std::shared_ptr<WorkspaceHost> workspaceHost(const QUuid& machine) = 0;

    protected:
        ~Machines() = default;
    };
    using LocalHost = std::function<std::shared_ptr<WorkspaceHost>()>;

    explicit WorkspaceHosts(LocalHost local) : local_(std::move(local)) {}

    // Each source stops serving once its model is destroyed.
    template <typename Model>
        requires std::derived_from<Model, QObject> && std::derived_from<Model, Machines>
    void setLinked(Model& model) {
        linked_ = {&model, &model};
    }
    template <typename Model>
        requires std::derived_from<Model, QObject> && std::derived_from<Model, Machines>
    void setSsh(Model& model) {
        ssh_ = {&model, &model};
    }

    std::shared_ptr<WorkspaceHost> host(const Project& project) const;

private:
    struct Source {
        QPointer<QObject> model;
        Machines* machines = nullptr;
        Machines* serving(const QUuid& machine) const;
    };

    LocalHost local_;
    Source linked_;
    Source ssh_;
};
