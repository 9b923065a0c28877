#pragma once

#include "Projects/Sidebar/ProjectsSidebarModel.h"
#include "Projects/Sidebar/SidebarConfirmations.h"
#include "Projects/Sidebar/SidebarMenus.h"
#include "Projects/Sidebar/SidebarSection.h"

#include <QDialog>
#include <QPointer>
#include <QSet>
#include <QTreeView>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class IndicatorClock;
class ProjectsModel;
class QLabel;
class QMenu;
class SidebarHeader;
namespace Platform {
class DesktopSettings;
class MainExecutor;
class UserDefaults;
}  // namespace Platform

// The projects, their agents and worktree tasks in the window's sidebar column, under the
// header with its search field. The window hands in the sections, the selection and the
// collapsed projects and takes back the changes the user makes to the last two; every
// other change goes through the projects model.
class ProjectsSidebar final : public QTreeView {
    Q_OBJECT
public:
    // What the sidebar asks of its window about a session; each answer left out is none.
    class Source {
    public:
        virtual ~Source() = default;
        // Whether a program still runs in its terminal.
        virtual bool isBusy(const QUuid&) const { return false; }
        // The title it shows while it has no name of its own.
        virtual QString automaticTitle(const QUuid&) const { return {}; }
        // What opens it beside the current pane; none where that cannot be.
        virtual std::function<void()> openToTheSide(const QUuid&) const { return {}; }
    };

    // The source outlives the sidebar.
    ProjectsSidebar(ProjectsModel& model, const Source& source, Platform::UserDefaults& defaults, IndicatorClock& clock,
                    Platform::DesktopSettings& desktop, QWidget* parent = nullptr);
    ~ProjectsSidebar() override;

    void setSections(QList<SidebarSection> sections);
    const QList<SidebarSection>& sections() const;
    std::optional<QUuid> selectedID() const { return selection_; }
    void setSelectedID(const std::optional<QUuid>& id);
    const QSet<QUuid>& collapsed() const { return collapsed_; }
    void setCollapsed(QSet<QUuid> collapsed);
    void setGuestActions(std::optional<GuestSidebarActions> actions);
    // The clock the pause between closing a task's terminals and deleting it runs on.
    void setTaskExecutor(Platform::MainExecutor& executor);

    // Opens the icon picker for a project; "Change Icon…" is disabled without it.
    std::function<void(const QUuid& project)> pickIcon;

    const Source& source() const { return source_; }
    SidebarHeader& sidebarHeader() const { return *header_; }
    ProjectsSidebarModel& rows() const { return *rows_; }
    const ArrangedSidebar& arranged() const { return arranged_; }
    // The text or empty state over the list; none while it shows nothing.
    QWidget* overlay() const;
    // The sheet the model asked for; none while none is shown.
    QDialog* sheet() const { return sheet_; }

    // The row's context menu; none for a row without one.
    SidebarMenu contextMenu(int row) const;
    std::unique_ptr<QMenu> contextMenuWidget(int row);
    void perform(const SidebarCommand& command);
    // Moves the selection off the rows that go when the sessions close and `removing` leaves.
    void reselect(const QSet<QUuid>& closing, const std::optional<QUuid>& removing);

    // What clicking a row that selects `id` does: a preparing task ignores it, a failed one
    // opens its alert, the header of a plain worktree selects its first terminal.
    void select(const std::optional<QUuid>& id);
    // Return in the search field.
    void submitSearch();
    // Moves the dragged project above or below the target, through the model.
    void reorder(const QUuid& dragged, const QUuid& target, bool above);
    // Where a drag of the data over a point would land: a project row and its edge.
    struct DropSpot {
        int row = 0;
        SidebarDropEdge edge = SidebarDropEdge::top;
    };
    std::optional<DropSpot> projectDropSpot(const QMimeData* data, const QPoint& point) const;
    std::optional<SidebarDropEdge> dropEdge(int row) const;
    bool isHovering(int row) const { return hovered_ && hovered_->row == row; }
    std::optional<QPointF> hoverPoint(int row) const;

    // {"id":"<UUID>"} under this application's project-reference type.
    static QMimeData* projectMimeData(const QUuid& project);
    // The dragged project; none for anything else.
    static std::optional<QUuid> draggedProject(const QMimeData* data);

signals:
    void selectionEdited(const std::optional<QUuid>& selection);
    void collapsedEdited(const QSet<QUuid>& collapsed);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    class Delegate;
    SidebarArrangement arrangement() const;
    void rebuild();
    void showSelection();
    void writeSelection(const std::optional<QUuid>& selection);
    void toggleCollapse(const QUuid& project);
    void press(int row, const QPointF& point);
    void dragRow(int row);
    bool canPerform(const SidebarCommand& command) const;
    void showAlert(const SidebarAlert& alert, std::function<void(qsizetype button)> chosen = {});
    // `renamed` gets the field's text when the first button is chosen.
    void showRename(const SidebarAlert& alert, const QString& draft, std::function<void(const QString& name)> renamed);
    void showFailedTask(const SidebarTask& task);
    void renameTerminal(const QUuid& session);
    void renameProject(const QUuid& project, const QString& name);
    void askClose(const QSet<QUuid>& sessions);
    void closeNow(const QSet<QUuid>& sessions);
    void confirmClose(const Project& project);
    void confirmRemoval(const Project& project);
    void requestTaskDeletion(const ProjectTask& task);
    void deleteTask(const ProjectTask& task);
    void placeChrome();
    void followRequests();
    void showSheet();
    QRectF contentRect(int row) const;
    void setHovered(std::optional<int> row, const QPointF& point);
    void setDropSpot(std::optional<DropSpot> spot);

    ProjectsModel& model_;
    const Source& source_;
    Platform::UserDefaults& defaults_;
    IndicatorClock& clock_;
    Platform::DesktopSettings& desktop_;
    Platform::MainExecutor* executor_;
    ProjectsSidebarModel* rows_;
    Delegate* delegate_;
    SidebarHeader* header_;
    QLabel* emptyText_;
    QWidget* noResults_ = nullptr;
    QPointer<QDialog> sheet_;

    SidebarSearchIndex index_;
    ArrangedSidebar arranged_;
    std::optional<QUuid> selection_;
    QSet<QUuid> collapsed_;
    std::optional<GuestSidebarActions> guest_;
    struct Hover {
        int row;
        QPointF point;
    };
    std::optional<Hover> hovered_;
    std::optional<DropSpot> dropSpot_;
    std::optional<std::pair<QString, QPoint>> pressed_;  // the pressed row's id
};
