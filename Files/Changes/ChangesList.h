#pragma once

#include "Files/Changes/ChangeTree.h"
#include "Files/Changes/ChangesState.h"
#include "Files/Changes/TreeRow.h"
#include "TolvaCore/Project.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class ChangesMonitor;
class ReviewNotesModel;
class SourceControlModel;

namespace Platform {
class UserDefaults;
}

// What the changes list shows and what its clicks, keys and menus do, without widgets: the
// rows of the project's changes, the selection with its anchor and cursor, the collapsed rows,
// the untracked files waiting for the delete confirmation. Git goes through the source
// control model, documents through `onOpen`. Main thread only.
class ChangesList final : public QObject {
    Q_OBJECT
public:
    static inline const QString groupsByFolderKey = QStringLiteral("gitGroupsByFolder");

    // A document the list asks the window for.
    enum class OpeningKind {
        previewChange,
        openChange,
        previewFile,
        openFile,
        openAllChanges,
        showHistory,
        newTerminal
    };
    struct Opening {
        OpeningKind kind;
        std::optional<LocalChange> change;  // previewChange, openChange
        QString path;                       // the file or folder, relative to the project folder
        bool isFolder;                      // showHistory
        friend bool operator==(const Opening&, const Opening&) = default;
    };
    // An item of a row's menu; an empty title is a divider.
    struct MenuItem {
        QString title;
        bool isEnabled;
        std::function<void()> action;
    };

    ChangesList(SourceControlModel& sourceControl, ChangesMonitor& monitor, ReviewNotesModel& notes,
                Platform::UserDefaults& defaults, QObject* parent = nullptr);

    // Whether the window offers a history of files (the git log); the menu item follows it.
    bool offersHistory = false;

    void setInputs(const ChangesState& state, const std::optional<Project>& project);
    const ChangesState& state() const { return state_; }
    const std::optional<Project>& project() const { return project_; }
    const std::optional<GitChanges>& changes() const { return state_.changes; }
    const std::vector<LocalChange>& localChanges() const { return local_; }
    const std::vector<ChangeTree::Row>& rows() const { return rows_; }
    const LocalChange* change(const QString& path) const;

    bool groupsByFolder() const;
    void setGroupsByFolder(bool grouped);
    const QSet<QString>& collapsed() const { return collapsed_; }
    const QSet<QString>& selection() const { return selection_; }
    const std::optional<QString>& anchor() const { return anchor_; }
    const std::optional<QString>& cursor() const { return cursor_; }
    const std::optional<std::vector<LocalChange>>& deletion() const { return deletion_; }

    // Changes of rows, and their check marks for the next commit.
    std::vector<LocalChange> changes(const ChangeTree::Row& row) const;
    std::vector<LocalChange> selectedChanges() const;
    // The selected changes when the row is selected, else the row's own.
    std::vector<LocalChange> menuChanges(const ChangeTree::Row& row) const;
    CheckState checkState(const std::vector<LocalChange>& changes) const;
    // None for a row without a checkbox: a conflicted file, a folder holding one, the conflicts group.
    std::optional<CheckState> rowCheck(const ChangeTree::Row& row) const;
    void setChecked(const ChangeTree::Row& row, bool checked);
    // The project's notes on the file's path.
    int noteCount(const LocalChange& change) const;
    // The rows as the list draws them, and what their labels depend on.
    std::vector<TreeRow> treeRows() const;
    TreeRowLabels labels() const;

    // Gestures. Ctrl is the Command key.
    void click(const QString& id, Qt::KeyboardModifiers modifiers);
    void doubleClick(const QString& id);
    // Whether the key was taken; an ignored one goes on to other handlers.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);
    void toggleExpansion(const QString& id);
    void expandAll();
    void collapseAll();
    // The toolbar's "Show Diff": the one selected change, else all changes together.
    void showDiff();
    // The toolbar's "Rollback…": the selected changes but conflicted ones, else every tracked one.
    std::vector<LocalChange> rollbackTargets() const;
    bool canRollback() const;
    void rollback();
    void refresh();

    std::vector<MenuItem> menu(const ChangeTree::Row& row);
    void confirmDeletion();
    void cancelDeletion();
    QString deletionTitle() const;
    QString deletionButton() const;
    QString deletionMessage() const;

    void preview(const LocalChange& change);
    void open(const LocalChange& change);
    // The ids from the anchor to the target, both included, in row order; none when either is not listed.
    static std::optional<QStringList> range(const QString& from, const QString& to,
                                            const std::vector<ChangeTree::Row>& rows);

signals:
    // Rows, selection, check marks or anything else shown changed.
    void changed();
    void onOpen(const ChangesList::Opening& opening);

private:
    void rebuild();
    void select(const QString& id);
    void ask(const Opening& opening);
    void opening(const LocalChange& change, bool asPreview);
    void setDeletion(std::optional<std::vector<LocalChange>> deletion);
    void presentRollback(const std::vector<LocalChange>& changes);
    std::optional<qsizetype> cursorIndex() const;
    void copy(const QString& text) const;

    SourceControlModel& sourceControl_;
    ChangesMonitor& monitor_;
    ReviewNotesModel& notes_;
    Platform::UserDefaults& defaults_;
    ChangesState state_;
    std::optional<Project> project_;
    std::vector<LocalChange> local_;
    QHash<QString, qsizetype> byPath_;
    std::vector<ChangeTree::Row> rows_;
    QSet<QString> collapsed_;
    QSet<QString> selection_;
    std::optional<QString> anchor_;
    std::optional<QString> cursor_;
    std::optional<std::vector<LocalChange>> deletion_;
    bool hasShownChanges_ = false;
};
