#pragma once

#include "Tolva/Window/Regions/AlertsRegion.h"
#include "Tolva/Window/Regions/DetailRegion.h"
#include "Tolva/Window/Regions/MenusRegion.h"
#include "Tolva/Window/Regions/SidePanelRegion.h"
#include "Tolva/Window/Regions/SidebarRegion.h"

class RootView;

// The regions of one main window, built beside its root view, which refreshes them after
// each pass in the window's order: the sidebar, the detail column, the menus, the side panel,
// then the alerts. The root view outlives them.
class WindowRegions {
public:
    explicit WindowRegions(RootView& root);
    ~WindowRegions();
    WindowRegions(const WindowRegions&) = delete;
    WindowRegions& operator=(const WindowRegions&) = delete;

    SidebarRegion& sidebar() { return sidebar_; }
    DetailRegion& detail() { return detail_; }
    MenusRegion& menus() { return menus_; }
    SidePanelRegion& sidePanel() { return sidePanel_; }
    AlertsRegion& alerts() { return alerts_; }

private:
    RootView& root_;
    SidebarRegion sidebar_;
    DetailRegion detail_;
    MenusRegion menus_;
    SidePanelRegion sidePanel_;
    AlertsRegion alerts_;
};
