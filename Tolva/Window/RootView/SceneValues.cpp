/*
 * Keeps scene values as text under string keys, in the given storage when there is one and
 * otherwise in a map held in memory. The selected workspace is one of these values, and a linked
 * selection hides it. Restoring reads saved layouts, carries over a legacy selected session, then
 * falls back to the first sidebar project with sessions.
 */
#include "Tolva/Window/RootView.h"

#include "Projects/ProjectsModel.h"
#include "Tolva/Window/SceneLayouts.h"

namespace {

QString idText(const QUuid& id) { return JsonCoding::uuidText(id); }

}  // namespace

// MARK: scene storage and selection

std::optional<QString> RootView::sceneValue(const QString& key) const {
    if (storage_) return storage_->value(key);
    const auto found = memoryScene_.constFind(key);
    if (found == memoryScene_.constEnd()) return std::nullopt;
    return *found;
}

void RootView::setSceneValue(const QString& key, const std::optional<QString>& value) {
    // An unchanged value returns here, so writing the same value again neither touches storage nor
    // schedules an update.
    if (sceneValue(key) == value) return;
    if (storage_)
        storage_->setValue(key, value);
    else if (value)
        memoryScene_.insert(key, *value);
    else
        memoryScene_.remove(key);
    scheduleUpdate();
}

std::optional<QUuid> RootView::selectedWorkspace() const {
    if (models_.neighbours.linked->selection()) return std::nullopt;
    const auto text = sceneValue(selectedWorkspaceKey);
    return text ? JsonCoding::parseUuid(*text) : std::nullopt;
}

void RootView::setSelectedWorkspace(const std::optional<QUuid>& workspace) {
    setSceneValue(selectedWorkspaceKey, workspace ? std::optional(idText(*workspace)) : std::nullopt);
    if (workspace) models_.neighbours.linked->setSelection(std::nullopt);
}

void RootView::restoreSelection() {
    ProjectsModel& projects = models_.projects;
    if (!projects.isLoaded() || usesSampleData_) return;
    if (layouts_.isEmpty()) {
        layouts_ = SceneLayouts::decodeLayouts(sceneValue(paneLayoutsKey).value_or(QString()));
        legacyTabs_ = SceneLayouts::decodeLegacyTabs(sceneValue(legacyTabsKey).value_or(QString()));
        scheduleUpdate();
    }
    if (const auto legacy = sceneValue(legacySelectedSessionKey)) {
        // The legacy key is cleared before its value is used, so this carry-over runs once even
        // when the text doesn't parse or the session is gone.
        setSceneValue(legacySelectedSessionKey, std::nullopt);
        const auto id = JsonCoding::parseUuid(*legacy);
        const auto session = id ? projects.session(*id) : std::nullopt;
        if (!sceneValue(selectedWorkspaceKey) && session) {
            select(session->id, session->parentID());
            setSceneValue(selectedWorkspaceKey, idText(session->parentID()));
        }
    }
    // A selected workspace is kept only while it has sessions; otherwise the first session of the
    // first sidebar project that has any decides.
    if (const auto selected = selectedWorkspace(); selected && !projects.sessionsInTask(*selected).isEmpty()) return;
    for (const Project& project : projects.sidebarProjects()) {
        const QList<Session> sessions = projects.sessionsInProject(project.id);
        if (sessions.isEmpty()) continue;
        setSceneValue(selectedWorkspaceKey, idText(sessions.first().parentID()));
        return;
    }
}
