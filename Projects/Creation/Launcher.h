#pragma once

#include "TolvaCore/Project.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class ProjectsModel;

// The launcher's state and keys, apart from its widgets: the search text, the entries it
// offers, the highlighted one, and what choosing an entry does.
class Launcher : public QObject {
    Q_OBJECT
public:
    struct Entry {
        enum class Kind { newTerminal, newTask, addProject, project };
        Kind kind = Kind::newTerminal;
        QUuid project;  // Kind::project
        static Entry of(Kind kind) { return {kind, {}}; }
        static Entry forProject(const QUuid& id) { return {Kind::project, id}; }
        bool operator==(const Entry&) const = default;
    };

    // `dismiss` closes the sheet.
    Launcher(ProjectsModel& model, std::function<void()> dismiss, QObject* parent = nullptr);

    const QString& query() const { return query_; }
    // A new query highlights its first entry.
    void setQuery(const QString& query);
    const std::optional<Entry>& highlighted() const { return highlighted_; }
    void setHighlighted(std::optional<Entry> entry);
    // When the sheet is shown.
    void appear();

    QList<Project> filteredProjects() const;
    // The query when it is a path ("/…" or "~…"): "Add Project…" stays offered and starts there.
    std::optional<QString> typedFolder() const;
    // In the order of the rows on screen.
    QList<Entry> entries() const;
    // Up (-1) or Down (+1), without wrapping; nothing highlighted starts at the first entry.
    void moveHighlight(int step);
    void choose(const Entry& entry);
    // Return: the highlighted entry, when there is one.
    void open();
    // The folder that "Show in Files" reveals for an entry; none offers no menu item.
    std::optional<QUrl> revealedFolder(const Entry& entry) const;

signals:
    void changed();

private:
    ProjectsModel& model_;
    std::function<void()> dismiss_;
    QString query_;
    std::optional<Entry> highlighted_;
};
