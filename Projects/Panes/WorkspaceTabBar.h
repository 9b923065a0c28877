#pragma once

#include "Platform/Async/MainExecutor.h"
#include "Projects/Panes/PaneLayout.h"
#include "Projects/Sidebar/SidebarItem.h"
#include "Projects/Panes/TabStripScroll.h"
#include "Projects/Panes/WheelScrollsHorizontally.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ProjectsModel;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QMenu;
class QMimeData;
class QScrollArea;
class QVariantAnimation;
class QuietIconButton;
class TabArea;
class TerminalTab;

// The strip of tabs at the top of a pane: one tab per terminal, task or document the pane
// holds, scrolling sideways when they do not fit, a new-terminal button and an optional
// accessory. It owns no tab data: it shows what it is given, reports the user's picks and
// writes rename and close requests into the projects model.
class WorkspaceTabBar final : public QWidget {
    Q_OBJECT
public:
    // An empty action is absent: no drops without dropTab, no split items without splitTab,
    // no returning without returnTab, the model's own new terminal without newTerminal.
    struct Actions {
        std::function<void(const QUuid& document)> closeDocument;
        std::function<void(const QUuid& document)> pinDocument;
        std::function<void(const QUuid& tab, qsizetype index)> dropTab;
        std::function<void(const QUuid& tab, PaneLayout::Edge edge)> splitTab;
        std::function<void()> newTerminal;
        std::function<void(const QUuid& tab)> returnTab;
    };

    WorkspaceTabBar(ProjectsModel& model, Actions actions, QSet<QUuid> fixedTabs, bool allowsDragging,
                    QWidget* parent = nullptr, Platform::MainExecutor& executor = Platform::MainExecutor::main());
    ~WorkspaceTabBar() override;

    void setTabs(QList<SidebarItem> tabs);
    // The pane's selected tab; a change scrolls the new one into view.
    void setSelection(std::optional<QUuid> selection);
    void setActive(bool isActive);
    // Shown at the trailing end, owned by the strip; null for none.
    void setAccessory(QWidget* accessory);

    const QList<SidebarItem>& tabs() const { return tabs_; }
    const std::optional<QUuid>& selection() const { return selection_; }
    TerminalTab* tabView(const QUuid& tab) const;
    QScrollArea* tabArea() const;
    QuietIconButton* newTerminalButton() const { return newTerminalButton_; }
    QWidget* accessory() const { return accessory_; }
    // Where a hovering tab would land, and the marker that shows it.
    const std::optional<qsizetype>& dropIndex() const { return dropIndex_; }
    QWidget* insertionMarker() const { return marker_; }
    const TabLayout& tabLayout() const { return layout_; }
    const ScrollEdges& edges() const { return edges_; }
    // The offset shown now, and the one a running scroll heads for.
    double scrollOffset() const;
    double scrollTarget() const;
    void finishScrolling();

    // The context menu of a tab; none for a fixed tab. The caller owns it.
    std::unique_ptr<QMenu> tabMenu(const SidebarItem& item);
    void newTerminalTapped();
    void renameTab(const SidebarItem& item);
    void closeTab(const SidebarItem& item);

    void scrollTo(const std::optional<QUuid>& tab, bool animated);
    void wheelScrolled(double delta);

signals:
    // The user picked a tab.
    void selectionChosen(const QUuid& tab);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TabArea;

    std::optional<QString> returning(const SidebarItem& item) const;
    void rebuildTabs();
    void tabFrameChanged(const QUuid& tab, const QRectF& frame);
    void scrollGeometryChanged();
    void setScrollPosition(double offset, int milliseconds);
    void setDropIndex(std::optional<qsizetype> index);
    void placeMarker();
    void refreshFade();
    QList<QUuid> tabIDs() const;

    // The row's drop target.
    bool dragMoved(const QMimeData* data, QPointF location);
    void dragLeft();
    bool dropped(const QMimeData* data, QPointF location);

    ProjectsModel& model_;
    Actions actions_;
    QSet<QUuid> fixedTabs_;
    bool allowsDragging_;
    Platform::MainExecutor& executor_;

    QList<SidebarItem> tabs_;
    std::optional<QUuid> selection_;
    bool isActive_ = false;

    TabArea* area_;
    QWidget* row_;
    QHBoxLayout* rowLayout_;
    QHBoxLayout* trailing_;
    QWidget* marker_;
    QuietIconButton* newTerminalButton_;
    QPointer<QWidget> accessory_;
    QHash<QUuid, TerminalTab*> views_;

    TabLayout layout_;
    ScrollEdges edges_;
    std::optional<qsizetype> dropIndex_;
    QVariantAnimation* scrolling_;
    QGraphicsOpacityEffect* fade_;
    QVariantAnimation* fading_;
    QPointF shownFade_;  // how far each end fades now: 0 none, 1 fully
    std::unique_ptr<WheelScrollsHorizontally> wheel_;
};
