#pragma once

#include "Files/FileTree/FileTreeDragOut.h"
#include "Files/SidePanel/FileActions.h"
#include "Files/SidePanel/FileTreeDisplay.h"
#include "Files/SidePanel/TypedAhead.h"
#include "TolvaUI/Files/FileStatusIndex.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>

class FileTreeDropDelegate;
class FileTreeModel;
class FileTreeRowsModel;
class QLabel;
class QListView;
class QStackedLayout;
class WindowDocuments;
struct FileTreeShownRow;

// What the tree's polling depends on: a new key restarts it.
struct FileTreePollKey {
    QString root;
    bool isVisible = false;
    bool exhausted = false;
    bool operator==(const FileTreePollKey&) const = default;
};

// Draws a FileTreeModel as rows and turns clicks, drags, drops and menus into model calls. The
// rows are a list model painted by a delegate, so only the rows in sight cost anything.
// Another machine's tree has no watcher, so it is polled, and only while it can be seen.
class FileTreeView final : public QWidget {
    Q_OBJECT
public:
    FileTreeView(FileTreeModel& model, WindowDocuments* documents, QWidget* parent = nullptr);
    ~FileTreeView() override;

    FileTreeModel& model() const { return *model_; }
    void setStatuses(FileStatusIndex statuses);
    void setActions(FileActions actions);
    const QSet<QString>& selection() const { return selection_; }
    // Selects the paths the panel keeps; announces nothing.
    void setSelection(QSet<QString> selection);
    void setTabVisible(bool isVisible);
    void setScrollTarget(const std::optional<FileTreeScroll>& target);

    // What is shown: the rows, or a sentence saying why there are none.
    enum class Content { loading, unreadable, empty, noMatches, list };
    Content content() const { return content_; }
    const FileTreeRowsModel& rows() const { return *rows_; }
    // The row of an entry or of the new entry; none when not listed.
    const FileTreeShownRow* row(const QString& identity) const;
    QRect rowRect(const QString& identity) const;
    QWidget* emptyState() const { return emptyState_; }
    bool showsWatchLimit() const;
    // Whether a folder in sight keeps only its first entries, which a note then says.
    bool showsCutFolder() const;
    QListView& list() const;
    const FileTreeDragOut& dragOut() const { return dragOut_; }
    // The menus' entries at a row, or on the list's empty area.
    QList<struct MenuEntry> rowMenu(const QString& path) const;
    QList<struct MenuEntry> emptyAreaMenu() const;
    // Rows forward their clicks here, where the selection lives.
    void click(const FileNode& node, Qt::KeyboardModifiers modifiers);

signals:
    void selectionEdited(const QSet<QString>& selection);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void showEmptyState(QWidget* state);
    void showList(const QList<FileTreeRow>& rows, bool filtering, bool truncated);
    void showEditField(const std::optional<FileTreeEdit>& editing, bool editChanged);
    QWidget* makeEditField(const FileTreeDisplayRow& row);
    void editSelection(QSet<QString> selection, std::optional<QString> anchor);
    void commit(const QString& name);
    // typed: the keys typed meanwhile, for the editor of a new file.
    Platform::Task<> committing(QString name, QPointer<TypedAhead> typed);
    void confirmDeletion(QList<FileNode> nodes);
    void updatePolling();
    void scrollTo(const QString& identity, bool centred);
    QString dropFolder(QPoint listPosition) const;
    FileTreeDropDelegate& dropDelegate(const QString& folder);
    void setDropTarget(const QString& folder, bool isTarget);
    void moved(const FileNode& before, const FileNode& after);
    struct MenuContext;
    class List;

    QPointer<FileTreeModel> model_;
    QPointer<WindowDocuments> documents_;
    FileStatusIndex statuses_;
    FileActions actions_;
    QSet<QString> selection_;
    std::optional<QString> anchor_;
    bool isVisible_ = false;
    std::optional<FileTreeScroll> scrollTarget_;
    std::optional<QString> dropTarget_;
    FileTreeDragOut dragOut_;
    std::optional<FileTreePollKey> pollKey_;
    std::optional<FileTreeEdit> lastEditing_;
    Content content_ = Content::loading;

    QStackedLayout* pages_;
    QWidget* spinnerPage_;
    QWidget* emptyPage_;
    QWidget* emptyState_ = nullptr;
    QWidget* listPage_;
    QLabel* truncation_;
    QLabel* leftOut_;
    QLabel* watchLimit_;
    FileTreeRowsModel* rows_;
    List* list_;
    // The field of the entry being made or renamed, and the row it sits in.
    QPointer<QWidget> editField_;
    QPersistentModelIndex editIndex_;
    QStringList listedPaths_;
    QList<FileNode> listedNodes_;
    bool filtering_ = false;
    std::unique_ptr<FileTreeDropDelegate> dropDelegate_;
};
