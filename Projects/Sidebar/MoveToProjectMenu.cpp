/*
 * Fills a menu with the places a session can move to and carries out the chosen command, opening a
 * sheet at once or queueing the move.
 */
#include "Projects/Sidebar/MoveToProjectMenu.h"

#include "Projects/ProjectsModel.h"
#include "Projects/Sidebar/SidebarDialogs.h"

#include <QPointer>

MoveToProjectMenu::MoveToProjectMenu(ProjectsModel& model, Session session, QWidget* parent)
    : QMenu(QStringLiteral("Move to Project"), parent) {
    const auto perform = [model = QPointer(&model)](const SidebarCommand& command) {
        if (command.kind == SidebarCommand::Kind::presentSheet) {
            if (model) model->setPresentedSheet(command.sheet);
            return;
        }
        // Queued, so the move runs only after the menu's handler has returned. The model is
        // checked again inside because it may be gone by then.
        QMetaObject::invokeMethod(
            model,
            [model, command] {
                if (model) model->moveSession(command.id, command.target);
            },
            Qt::QueuedConnection);
    };
    fillSidebarMenu(*this, moveToProjectMenu(model, session), perform, [](const SidebarCommand&) { return true; });
}
