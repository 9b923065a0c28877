/*
 * Builds and feeds document views from what the window's models hold at the moment of the call.
 * make() gathers everything for a new view, update() passes a kept view its current inputs, and
 * key() gives the string that tells callers when a new view is due. No result is cached here, so a
 * changed theme or project read reaches a view only through another call.
 */
#include "Tolva/Window/DetailDocuments.h"

#include "Files/Documents/DocumentView.h"
#include "Platform/UserDefaults.h"
#include "Preferences/AppearanceModel.h"
#include "Tolva/Window/RootView.h"
#include "TolvaCore/Theme/CodeColors.h"

namespace {

// The changes monitor's latest read of the project, none before the first.
std::optional<GitChanges> projectChanges(const WindowChanges& changes, const Project& project) {
    const auto found = changes.changes().constFind(project.id);
    if (found == changes.changes().cend()) return std::nullopt;
    return *found;
}

// Without an appearance model the theme is a default-made one.
CodeTheme codeTheme(const RootView& root) {
    return root.models().appearance ? root.models().appearance->codeTheme() : CodeTheme();
}

}  // namespace

DetailDocuments::DetailDocuments(RootView& root, Platform::UserDefaults& defaults) : root_(root), defaults_(defaults) {}

DocumentView* DetailDocuments::make(const OpenDocument& document, const Project& project) const {
    const WindowChanges& changes = *root_.models().neighbours.changes;
    // The type is checked first because QVariant would turn a stored number 1 into the text "1".
    // Anything but a string, or no value, goes to diffLayout() as none.
    const QVariant storedLayout = defaults_.value(diffLayoutStorageKey);
    const DiffEnvironment diffs{.defaultLayout = diffLayout(storedLayout.typeId() == QMetaType::QString
                                                                ? std::optional(storedLayout.toString())
                                                                : std::nullopt),
                                .notes = &root_.models().reviewNotes,
                                .delivery = root_.models().reviewDelivery};
    return new DocumentView(document, changes.host(project), *root_.models().neighbours.documents, codeTheme(root_),
                            projectChanges(changes, project), diffs, root_.models().neighbours.git->logModels());
}

QString DetailDocuments::key(const OpenDocument& document, const Project& project) const {
    // Only whether a host exists enters the key: gaining or losing one changes it, exchanging one
    // for another does not.
    return DocumentView::redrawKey(document, root_.models().neighbours.changes->host(project) != nullptr);
}

void DetailDocuments::update(DocumentView& view, const OpenDocument& document, const Project& project) const {
    // The diff environment and the log models are not handed over again; they go in through make()
    // alone.
    const WindowChanges& changes = *root_.models().neighbours.changes;
    view.setInputs(document, changes.host(project), codeTheme(root_), projectChanges(changes, project));
}
