#include "Tolva/Window/RootView.h"

// MARK: sample data

void RootView::scheduleSampleStep() {
    sampleStepTimer_ = executor_.schedule(sampleInterval, [this] {
        ++sampleStep_;
        scheduleUpdate();
        scheduleSampleStep();
    });
}

std::optional<std::pair<Project, SidebarItem>> RootView::sampleSelection(const QList<SidebarSection>& sections) const {
    const auto selected = selectedWorkspace();
    if (!selected) return std::nullopt;
    for (const SidebarSection& section : sections)
        for (const SidebarItem& item : section.items)
            if (item.id == *selected) return std::pair(section.project, item);
    return std::nullopt;
}
