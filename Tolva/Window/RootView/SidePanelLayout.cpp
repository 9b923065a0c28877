#include "Tolva/Window/RootView.h"

// The side panel's place in the window: whether the user shows it, its width, its tab and
// what it was last asked to show.

bool RootView::showsInspector() const {
    return sceneValue(inspectorShownKey).value_or(QStringLiteral("true")) != QStringLiteral("false");
}

void RootView::setInspectorPresented(bool shown) {
    setSceneValue(inspectorShownKey, shown ? QStringLiteral("true") : QStringLiteral("false"));
}

void RootView::setInspectorReady() {
    if (inspectorReady_) return;
    inspectorReady_ = true;
    scheduleUpdate();
}

void RootView::setInspectorWidth(double width) {
    if (inspectorWidth_ == width) return;
    inspectorWidth_ = width;
    scheduleUpdate();
}

InspectorTab RootView::inspectorTab() const {
    return InspectorTabs::fromRawValue(sceneValue(inspectorTabKey).value_or(QString())).value_or(InspectorTab::files);
}

void RootView::setInspectorTab(InspectorTab tab) { setSceneValue(inspectorTabKey, InspectorTabs::rawValue(tab)); }

void RootView::showInspector(InspectorTab tab) {
    inspectorRequest_ = InspectorRequest{tab, std::nullopt, QUuid::createUuid()};
    setSceneValue(inspectorShownKey, QStringLiteral("true"));
    scheduleUpdate();
}
