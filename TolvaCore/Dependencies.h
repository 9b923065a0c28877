#pragma once

#include "Platform/UserDefaults.h"
#include "TolvaCore/AppPaths.h"
#include "TolvaCore/Stores/ProjectStore.h"
#include "TolvaCore/RemoteMachine.h"
#include "TolvaCore/ReviewNote.h"
#include "TolvaCore/Stores/SettingsStore.h"

#include <memory>

// The storage and lookup services the models are built on. Copies share the services.
struct Dependencies {
    std::shared_ptr<ProjectStore> projectStore;
    std::shared_ptr<ProjectResolver> projectResolver;
    std::shared_ptr<SettingsStore> settingsStore;
    std::shared_ptr<MachineStore> machineStore;
    std::shared_ptr<ReviewNoteStore> reviewNoteStore;

    // Files in the application's folder and the given user defaults; nothing is read or written yet.
    static Dependencies live(const AppPaths& paths, std::shared_ptr<ProjectResolver> projectResolver,
                             Platform::UserDefaults& defaults);
    // Everything in memory (the sample-data mode), starting with the given projects.
    static Dependencies inMemory(QList<Project> projects);
};
