/*
 * Offers the other projects, the terminal project and a new project as destinations for one
 * session; moves are queued to the model, while the new-project sheet is presented at once.
 */
#include "Projects/MoveToProjectMenu.h"

#include "Projects/ProjectsModel.h"

#include <QPointer>

MoveToProjectMenu::MoveToProjectMenu(ProjectsModel& model, Session session, QWidget* parent)
    : QMenu(QStringLiteral("Move to Project"), parent) {
    // The reference to the model is used only during construction. The returned handler outlives
    // it, so it keeps a QPointer and copies of both ids.
    const auto moveTo = [&model, id = session.id](const QUuid& project) {
        return [model = QPointer(&model), id, project] {
            QMetaObject::invokeMethod(
                model, [model, id, project] { if (model) model->moveSession(id, project); }, Qt::QueuedConnection);
        };
    };
    for (const Project& project : model.projects())
        if (project.id != session.projectID) addAction(project.name, this, moveTo(project.id));
    if (session.projectID != Project::terminalID()) {
        addSeparator();
        addAction(model.terminalProject().name, this, moveTo(Project::terminalID()));
    }
    addSeparator();
    const std::optional<Project> current = model.project(session.projectID);
    // A session whose project is no longer known gives no machine, and the sheet opens with only
    // its directory and id.
    const std::optional<QUuid> machine = current ? current->machine : std::nullopt;
    addAction(QStringLiteral("New Project…"), this, [model = QPointer(&model), session, machine] {
        if (model) model->setPresentedSheet(ProjectsSheet::addProject(session.directory, machine, session.id));
    });
}
