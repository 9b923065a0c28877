/*
 * Keeps the launcher's query and highlight, and turns a chosen entry into a call on the projects
 * model. Entries are rebuilt from the query and the model at each request, so they follow the
 * model's current projects. The highlight is stored as an entry and not as a position, so it stays
 * on the same project when the list around it changes. Changes to the query or highlight emit
 * changed.
 */
#include "Projects/Creation/Launcher.h"

#include "Projects/ProjectsModel.h"
#include "TolvaCore/LocalizedText.h"

#include <QPointer>

#include <algorithm>

Launcher::Launcher(ProjectsModel& model, std::function<void()> dismiss, QObject* parent)
    : QObject(parent), model_(model), dismiss_(std::move(dismiss)) {}

void Launcher::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    const QList<Entry> all = entries();
    // Set directly and not through setHighlighted, so that a new query emits changed once, even
    // when the first entry stays the same.
    highlighted_ = all.isEmpty() ? std::nullopt : std::optional(all.first());
    emit changed();
}

void Launcher::setHighlighted(std::optional<Entry> entry) {
    if (entry == highlighted_) return;
    highlighted_ = entry;
    emit changed();
}

void Launcher::appear() {
    const QList<Entry> all = entries();
    setHighlighted(all.isEmpty() ? std::nullopt : std::optional(all.first()));
}

QList<Project> Launcher::filteredProjects() const {
    if (query_.isEmpty()) return model_.projects();
    QList<Project> found;
    // A match in either the name or the path is enough, and the model's order is kept.
    for (const Project& project : model_.projects())
        if (LocalizedText::contains(project.name, query_) || LocalizedText::contains(project.path, query_))
            found.append(project);
    return found;
}

QList<Launcher::Entry> Launcher::entries() const {
    QList<Entry> all;
    if (query_.isEmpty()) {
        all.append(Entry::of(Entry::Kind::newTerminal));
        if (!model_.taskProjects().isEmpty()) all.append(Entry::of(Entry::Kind::newTask));
        all.append(Entry::of(Entry::Kind::addProject));
    } else if (typedFolder()) {
        all.append(Entry::of(Entry::Kind::addProject));
    }
    for (const Project& project : filteredProjects()) all.append(Entry::forProject(project.id));
    return all;
}

std::optional<QString> Launcher::typedFolder() const {
    const QString typed = query_.trimmed();
    if (!typed.startsWith(u'/') && !typed.startsWith(u'~')) return std::nullopt;
    return typed;
}

void Launcher::moveHighlight(int step) {
    const QList<Entry> all = entries();
    if (all.isEmpty()) return;
    const qsizetype found = highlighted_ ? all.indexOf(*highlighted_) : -1;
    // With nothing highlighted, -step cancels the step: Down gives -1 + 1 and Up gives 1 - 1, both
    // 0. An entry that has left the list is treated the same way.
    const qsizetype position = found < 0 ? -step : found;
    setHighlighted(all[std::clamp<qsizetype>(position + step, 0, all.size() - 1)]);
}

void Launcher::choose(const Entry& entry) {
    // The queued calls below carry this guarded pointer, so they do nothing if the model is
    // destroyed before they run.
    QPointer<ProjectsModel> model(&model_);
    switch (entry.kind) {
    case Entry::Kind::newTask: model_.setPresentedSheet(ProjectsSheet::newTask(std::nullopt)); return;
    case Entry::Kind::addProject:
        model_.setPresentedSheet(ProjectsSheet::addProject(typedFolder(), std::nullopt, std::nullopt));
        return;
    case Entry::Kind::newTerminal:
        // The sheet is dismissed first and the model acts later from the event loop, not from
        // within this call.
        dismiss_();
        QMetaObject::invokeMethod(
            model,
            [model] {
                if (model) model->newTerminal();
            },
            Qt::QueuedConnection);
        return;
    case Entry::Kind::project:
        dismiss_();
        QMetaObject::invokeMethod(
            model,
            [model, id = entry.project] {
                if (model) model->openProject(id);
            },
            Qt::QueuedConnection);
        return;
    }
}

void Launcher::open() {
    if (highlighted_) choose(*highlighted_);
}

std::optional<QUrl> Launcher::revealedFolder(const Entry& entry) const {
    if (entry.kind != Entry::Kind::project) return std::nullopt;
    const auto project = model_.project(entry.project);
    // An id the model does not know gives none, as does a remote project.
    if (!project || project->isRemote()) return std::nullopt;
    return folderURL(project->path);
}
