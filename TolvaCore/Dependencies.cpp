/*
 * Builds the bundle of services in one of two ways: stores on files and user defaults with the
 * caller's resolver, or in-memory stores with a plain folder resolver.
 */
#include "TolvaCore/Dependencies.h"

Dependencies Dependencies::live(const AppPaths& paths, std::shared_ptr<ProjectResolver> projectResolver,
                                Platform::UserDefaults& defaults) {
    // The values follow the order of the struct's fields, so a field added or moved there must be
    // matched in both functions.
    return Dependencies{
        std::make_shared<FileProjectStore>(paths.projectsFile().toLocalFile()),
        std::move(projectResolver),
        std::make_shared<UserDefaultsSettingsStore>(defaults),
        std::make_shared<FileMachineStore>(paths.machinesFile().toLocalFile()),
        std::make_shared<FileReviewNoteStore>(paths.reviewNotesFile().toLocalFile()),
    };
}

Dependencies Dependencies::inMemory(QList<Project> projects) {
    return Dependencies{
        std::make_shared<InMemoryProjectStore>(std::move(projects)),
        std::make_shared<PlainFolderResolver>(),
        std::make_shared<InMemorySettingsStore>(),
        std::make_shared<InMemoryMachineStore>(),
        std::make_shared<InMemoryReviewNoteStore>(),
    };
}
