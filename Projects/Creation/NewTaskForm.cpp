/*
 * Keeps the choices of the new-task sheet and works out from them the preview, the caption and the
 * request for the model. Choosing a project starts loadRepository(), which suspends until the
 * model answers and then emits changed. The preview, the start point and the caption all depend on
 * the repository it stores. Description, branch, base and runsSetup are plain fields that emit
 * nothing, so whoever writes them must refresh its own display.
 */
#include "Projects/Creation/NewTaskForm.h"

#include "Projects/ProjectsModel.h"
#include "TolvaCore/TaskNaming.h"
#include "TolvaUI/Controls/PathLabel.h"

#include <QPointer>

namespace {
// Has to equal the tag the view gives its "Terminal Only" item, as the saved choice is compared
// with it.
const QString terminalChoice = QStringLiteral("terminal");
}

// The random word is drawn once per form, so the suggested name doesn't change between one preview
// and the next.
NewTaskForm::NewTaskForm(ProjectsModel& model, std::optional<QUuid> project, Platform::UserDefaults& defaults,
                         std::function<void()> dismiss, QObject* parent)
    : QObject(parent), model_(model), defaults_(defaults), dismiss_(std::move(dismiss)), projectID_(project),
      fallbackName_(TaskNaming::randomWord()) {}

void NewTaskForm::appear() {
    const QList<Project> candidates = model_.taskProjects();
    const bool fits = projectID_ && std::any_of(candidates.begin(), candidates.end(),
                                                [&](const Project& p) { return p.id == *projectID_; });
    // Keeps a given project only if it can hold tasks; otherwise takes the first that can, or
    // none.
    if (!fits) projectID_ = candidates.isEmpty() ? std::nullopt : std::optional(candidates.first().id);
    emit changed();
    Platform::launch(this, loadRepository());
}

void NewTaskForm::setProjectID(std::optional<QUuid> project) {
    if (project == projectID_) return;
    projectID_ = project;
    emit changed();
    Platform::launch(this, loadRepository());
}

Platform::Task<> NewTaskForm::loadRepository() {
    // Copied because projectID_ can change while the read is under way. If A is chosen and then B,
    // A's answer finds B in projectID_ and is dropped.
    const std::optional<QUuid> asked = projectID_;
    if (!asked) {
        repository_.reset();
        emit changed();
        co_return;
    }
    isLoading_ = true;
    emit changed();
    QFuture<std::optional<TaskRepository>> reading = model_.repository(asked);
    const std::optional<TaskRepository> answer = co_await Platform::awaitedOrDropped(reading);
    // A later choice's read sets the state when it answers.
    if (projectID_ != asked) co_return;
    repository_ = answer;
    // A start point picked in the former repository may not exist in this one; with base empty,
    // baseSelection() falls back to the default.
    base.reset();
    isLoading_ = false;
    emit changed();
}

QString NewTaskForm::agentChoice() const { return defaults_.value(agentChoiceKey).toString(); }

void NewTaskForm::setAgentChoice(const QString& choice) {
    defaults_.setValue(agentChoiceKey, choice);
    emit changed();
}

// A saved choice that isn't among the offered agents gives the first offered one. Only "terminal"
// or an empty offer gives none.
std::optional<AgentKind> NewTaskForm::selectedAgent(const QList<AgentKind>& offered) const {
    const QString choice = agentChoice();
    if (choice == terminalChoice || offered.isEmpty()) return std::nullopt;
    for (AgentKind agent : offered)
        if (rawValue(agent) == choice) return agent;
    return offered.first();
}

// Strips spaces and tabs at both ends: "  fix/login " gives "fix/login". A field of blanks gives
// none and so counts as not filled in.
std::optional<QString> NewTaskForm::trimmedBranch() const {
    qsizetype start = 0, end = branch.size();
    while (start < end && (branch[start] == u' ' || branch[start] == u'\t')) ++start;
    while (end > start && (branch[end - 1] == u' ' || branch[end - 1] == u'\t')) --end;
    if (start == end) return std::nullopt;
    return branch.mid(start, end - start);
}

std::optional<ProjectTask> NewTaskForm::previewTask() const {
    if (!repository_ || !model_.project(projectID_) || !model_.worktreeTasks) return std::nullopt;
    QSet<QString> worktreePaths;
    for (const ProjectTask& task : model_.tasks()) worktreePaths.insert(task.path);
    return model_.worktreeTasks->makeTask(description, trimmedBranch(), base, *projectID_, *repository_, worktreePaths,
                                          fallbackName_);
}

// A placeholder shows only while the field is empty, so the preview's branch is then the generated
// name.
QString NewTaskForm::branchPlaceholder() const {
    const auto preview = previewTask();
    return preview ? preview->branch : TaskNaming::branchPrefix + fallbackName_;
}

std::optional<QString> NewTaskForm::baseSelection() const {
    if (base) return base;
    if (!repository_) return std::nullopt;
    return repository_->defaultBase();
}

bool NewTaskForm::canCreate() const {
    const auto typed = trimmedBranch();
    return repository_ && projectID_ && (!typed || TaskNaming::isValidBranchName(*typed));
}

std::optional<NewTaskForm::Caption> NewTaskForm::statusMessage() const {
    if (model_.taskProjects().isEmpty())
        return Caption{QStringLiteral("Add a Git project on this computer to create tasks.")};
    if (const auto typed = trimmedBranch(); typed && !TaskNaming::isValidBranchName(*typed))
        return Caption{QStringLiteral("“%1” isn't a valid branch name.").arg(branch), true};
    const auto preview = previewTask();
    // The order matters: without a preview, a running read is reported before the missing
    // repository, which would be a false alarm until the answer is in.
    if (!preview) {
        if (isLoading_) return Caption{QStringLiteral("Reading the repository…")};
        if (!projectID_) return std::nullopt;
        return Caption{QStringLiteral("This project isn't in a Git repository."), true};
    }
    const QString path = PathLabel::abbreviated(preview->path);
    if (repository_->branches.contains(preview->branch))
        return Caption{
            // Both values go into one arg() call, which fills the places in a single pass, so a
            // "%2" inside a branch name stays as it is.
            QStringLiteral("Checks out the existing branch %1 in a new worktree at %2.").arg(preview->branch, path)};
    return Caption{QStringLiteral("Creates the branch %1 from %2 in a new worktree at %3.")
                       .arg(preview->branch, preview->base, path)};
}

void NewTaskForm::create(const QList<AgentKind>& offered) {
    // Checked again because the keyboard shortcuts call this even while the button is disabled.
    if (!canCreate() || !projectID_) return;
    // Built as a value before the sheet closes. The queued call captures it and a guarded model
    // pointer, so it needs nothing from the form when it runs from the event loop.
    const NewTaskRequest request{*projectID_,   description, selectedAgent(offered), trimmedBranch(), base,
                                 fallbackName_, runsSetup};
    dismiss_();
    QPointer<ProjectsModel> model(&model_);
    QMetaObject::invokeMethod(
        model,
        [model, request] {
            if (model) model->createTask(request);
        },
        Qt::QueuedConnection);
}
