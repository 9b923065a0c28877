/*
 * Fills the menu from which notes are sent, passes the chosen destination on to the model, and
 * shows the alerts around sending and clearing. A click in the menu only calls the given callback
 * with an agent's id or with a kind of agent to start. Starting the delivery and showing its
 * failure are separate calls left to the caller.
 */
#include "Files/ReviewNotes/ReviewSendMenu.h"

#include "Files/ReviewNotes/ReviewNotesModel.h"
#include "TolvaCore/LocalizedText.h"
#include "TolvaUI/Agents/AgentMark.h"
#include "TolvaUI/Controls/AlertPresenter.h"

#include <QCoreApplication>
#include <QMenu>

namespace ReviewSendMenu {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("ReviewSendMenu", text); }

// A disabled action, so the text shows in the list but can't be chosen.
void placeholder(QMenu& menu, const QString& text) { menu.addAction(text)->setEnabled(false); }

}  // namespace

void fill(QMenu& menu, const ReviewTargets& targets, std::function<void(const ReviewDestination&)> send) {
    // The icons take the menu's text colour as it is now, so a later palette change does not
    // recolour them.
    const QColor iconColor = menu.palette().color(QPalette::Text);
    menu.addSection(tr("Send Notes To"));
    if (targets.running.isEmpty()) placeholder(menu, tr("No Agents Running"));
    for (const ReviewAgent& agent : targets.running) {
        // The second line is the reason it can't take notes now, else what it is doing.
        const QString detail = agent.unavailable.value_or(agent.detail);
        QAction* action = menu.addAction(agentMenuIcon(agent.agent, iconColor),
                                         detail.isEmpty() ? agent.title : agent.title + u'\n' + detail);
        // An agent that can't take notes stays listed but disabled, with its reason as the second
        // line.
        action->setEnabled(!agent.unavailable);
        // The id and the callback are copied, because the targets may be gone when the item is
        // clicked.
        QObject::connect(action, &QAction::triggered, &menu, [send, id = agent.id] { send(ReviewDestination(id)); });
    }
    menu.addSection(tr("New Agent"));
    if (targets.newAgents.isEmpty()) placeholder(menu, tr("No Agents Detected"));
    for (const AgentKind kind : targets.newAgents) {
        QAction* action = menu.addAction(agentMenuIcon(kind, iconColor), displayName(kind));
        QObject::connect(action, &QAction::triggered, &menu, [send, kind] { send(ReviewDestination(kind)); });
    }
}

QFuture<std::optional<QString>> deliver(ReviewNotesModel& model, const QList<ReviewNote>& notes, const QUuid& workspace,
                                        const QString& folder, ReviewDelivery& delivery,
                                        const ReviewDestination& destination) {
    // The delivery is held by reference and must live until the model has called this function.
    // The destination and the workspace are copied. If the model finds no note left to send, the
    // function is never called.
    return model.send(notes, workspace, folder, [&delivery, destination, workspace](const QString& prompt) {
        return delivery.send(prompt, destination, workspace);
    });
}

void showFailure(QWidget* window, const QString& message, std::function<void()> closed) {
    const Alert alert{
        .title = QCoreApplication::translate("ReviewNotes", "Couldn't Send the Notes"),
        .message = message,
        .buttons = {{QCoreApplication::translate("ReviewNotes", "OK"), AlertButton::Role::defaultAction}}};
    // The callback runs whatever the answer was, without a check, so it must not be empty.
    AlertPresenter::current().present(window, alert, [closed = std::move(closed)](const AlertAnswer&) { closed(); });
}

void confirmClear(QWidget* window, qsizetype count, std::function<void()> clear) {
    const auto text = [](const char* source) { return QCoreApplication::translate("ReviewNotes", source); };
    const Alert alert{.title = text("Clear Notes"),
                      .message = text("The notes haven't been sent to an agent. This can't be undone."),
                      .buttons = {{LocalizedText::counted(count, text("Clear 1 Note"), text("Clear %1 Notes")),
                                   AlertButton::Role::destructive},
                                  {text("Cancel"), AlertButton::Role::cancel}}};
    AlertPresenter::current().present(window, alert, [clear = std::move(clear)](const AlertAnswer& answer) {
        // Answers are told apart by position: 0 is the destructive button, listed first above, and
        // Cancel is 1. Reordering the buttons means changing this number.
        if (answer.button == 0) clear();
    });
}

}  // namespace ReviewSendMenu
