#pragma once

#include "Platform/Desktop/LocalEventMonitor.h"
#include "Projects/Panes/PaneDropZone.h"
#include "Projects/Panes/PaneLayout.h"
#include "Projects/Sidebar/SidebarItem.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class PaneView;
class ProjectsModel;
class QVariantAnimation;
class SplitView;
class WorkspaceTabBar;

// What a drop would take of an area: the share along an edge, or all of it without one.
struct DropHighlight {
    std::optional<PaneLayout::Edge> edge;
    double share = 1;
    bool operator==(const DropHighlight&) const = default;
};

// The accent rectangle over an area while a tab hovers over it; it eases between places.
class DropHighlightView final : public QWidget {
public:
    explicit DropHighlightView(QWidget* parent);
    const std::optional<DropHighlight>& highlight() const { return highlight_; }
    void setHighlight(std::optional<DropHighlight> highlight);
    // The rectangle drawn now; empty when nothing shows.
    QRectF shownRect() const;
    void finishEasing();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF target() const;
    std::optional<DropHighlight> highlight_;
    QRectF from_;
    double fromOpacity_ = 0;
    QVariantAnimation* easing_;
};

// One workspace's panes: nested splits with draggable dividers, and in every pane an
// optional tab strip above what its selected tab shows. Every change made here (a tab
// picked, a pane activated, a divider dragged, tabs moved, split or returned) is applied to
// the layout and announced with paneLayoutChanged; the owner stores it and hands later
// layouts back with setPaneLayout.
class WorkspacePanesView final : public QWidget {
    Q_OBJECT
public:
    // What the tabs show.
    class Tabs {
    public:
        // The view showing a tab, made afresh whenever a pane starts showing it; the pane
        // owns it.
        virtual QWidget* content(const QUuid& tab) = 0;
        // The accessory of a tab's strip, owned by the strip; null for none.
        virtual QWidget* accessory(const QUuid& tab) = 0;
        // Whether the tab's strip has an accessory now.
        virtual bool hasAccessory(const QUuid& tab) = 0;

    protected:
        ~Tabs() = default;
    };
    struct Actions {
        std::function<void()> newTerminal;
        std::function<void(const QUuid& document)> closeDocument;
        std::function<void(const QUuid& document)> pinDocument;
    };

    // Without tabs the panes show nothing and no accessories.
    WorkspacePanesView(ProjectsModel& model, PaneLayout layout, const QList<SidebarItem>& items, Tabs* tabs,
                       Actions actions, QWidget* parent = nullptr);
    ~WorkspacePanesView() override;

    const PaneLayout& paneLayout() const { return layout_; }
    void setPaneLayout(PaneLayout layout);
    // The items the tabs show; of two with one id the first counts.
    void setItems(const QList<SidebarItem>& items);
    // What decides whether each tab's view is made again. A tab whose kind differs from the
    // one given before is asked again what it shows, and its accessory, in the pane showing
    // it; the other panes keep their views.
    void setTabKinds(QHash<QUuid, QString> kinds);

    QList<PaneView*> paneViews() const;
    PaneView* paneView(const QUuid& pane) const;
    SplitView* splitView(const QUuid& split) const;
    DropHighlightView* outerHighlight() const { return outerHighlight_; }
    const std::optional<PaneLayout::Edge>& outerDrop() const { return outerDrop_; }

    // Gives each pane's strip the accessory its shown tab has now, keeping the views: an
    // agent seen after its tab was made brings one.
    void refreshAccessories();

    // Applies a change to the layout and announces it, also when nothing changed.
    void edit(const std::function<void(PaneLayout&)>& change);

signals:
    void paneLayoutChanged(const PaneLayout& layout);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class PaneView;
    friend class SplitView;

    void refresh();
    QWidget* build(const PaneLayout::Node& node, QHash<QUuid, PaneView*>& oldPanes,
                   QHash<QUuid, SplitView*>& oldSplits);
    void setOuterDrop(std::optional<PaneLayout::Edge> edge);
    std::optional<SidebarItem> item(const QUuid& tab) const;
    void reloadContent(const QSet<QUuid>& tabs);

    ProjectsModel& model_;
    PaneLayout layout_;
    QList<SidebarItem> items_;
    QHash<QUuid, SidebarItem> itemsByID_;
    Tabs* tabs_;
    Actions actions_;
    QHash<QUuid, QString> tabKinds_;
    QHash<QUuid, PaneView*> panes_;
    QHash<QUuid, SplitView*> splits_;
    QPointer<QWidget> root_;
    std::optional<PaneLayout::Edge> outerDrop_;
    DropHighlightView* outerHighlight_;
};

// The children of a split side by side or stacked, each given its share of the length
// less the 5-point dividers between them.
class SplitView final : public QWidget {
    Q_OBJECT
public:
    SplitView(WorkspacePanesView& panes, QWidget* parent);

    const PaneLayout::Split& split() const { return split_; }
    void setSplit(const PaneLayout::Split& split, const QList<QWidget*>& children);
    QList<QWidget*> dividers() const;

    // Divider `divider` (before child `divider`) dragged by `translation` points since the
    // drag began; every step starts from the fractions the drag began with.
    void resize(size_t divider, double translation);
    void endDrag() { dragStart_.reset(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    double length() const;
    void place();

    WorkspacePanesView& panes_;
    PaneLayout::Split split_;
    QList<QWidget*> children_;
    QList<QWidget*> dividers_;
    std::optional<std::vector<double>> dragStart_;
};

// One pane: its tab strip, when there is anything to choose, above what the selected tab
// shows; a tab dropped on that content splits the pane, the workspace or moves into it.
class PaneView final : public QWidget {
    Q_OBJECT
public:
    PaneView(WorkspacePanesView& panes, const PaneLayout::Pane& pane, QWidget* parent);
    ~PaneView() override;

    const PaneLayout::Pane& pane() const { return pane_; }
    void setPane(const PaneLayout::Pane& pane, bool reload);
    void refreshAccessory();

    WorkspaceTabBar* tabBar() const { return tabBar_; }
    bool showsTabBar() const;
    QWidget* contentArea() const { return contentArea_; }
    QWidget* content() const { return content_; }
    DropHighlightView* highlight() const { return highlight_; }

    const std::optional<PaneDropZone>& dropZone() const { return dropZone_; }
    PaneDropZone dropZone(QPointF location) const;
    void hover(std::optional<PaneDropZone> zone);
    void drop(const QUuid& tab, PaneDropZone zone);
    void activatePane();

private:
    WorkspacePanesView& panes_;
    PaneLayout::Pane pane_;
    WorkspaceTabBar* tabBar_;
    QWidget* contentArea_;
    QPointer<QWidget> content_;
    std::optional<QUuid> shownTab_;
    DropHighlightView* highlight_;
    std::optional<PaneDropZone> dropZone_;
    Platform::LocalEventMonitor clicks_;
};
