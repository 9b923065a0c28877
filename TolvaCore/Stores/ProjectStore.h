#pragma once

#include "TolvaCore/ProjectLibrary.h"
#include "TolvaCore/Stores/Store.h"

using ProjectStore = Store<ProjectLibrary>;

// "projects.json": written as version 4; versions 1 to 4 read.
struct ProjectsFileFormat {
    static constexpr qint64 currentVersion = 4;
    static StoreResult<ProjectLibrary> decode(const JsonStoreFile::Document& document);
    static nlohmann::json encode(const ProjectLibrary& library);
};

using FileProjectStore = FileStore<ProjectLibrary, ProjectsFileFormat>;

class InMemoryProjectStore : public InMemoryStore<ProjectLibrary> {
public:
    explicit InMemoryProjectStore(ProjectLibrary library = {}) : InMemoryStore(std::move(library)) {}
    explicit InMemoryProjectStore(QList<Project> projects)
        : InMemoryStore(ProjectLibrary{std::move(projects), {}, {}}) {}
};

// A folder as the project resolver settles it.
struct ResolvedFolder {
    QString path;
    Project::Kind kind;
    bool operator==(const ResolvedFolder&) const = default;
};

// Tells whether a folder is a git repository. Never fails.
class ProjectResolver {
public:
    virtual ~ProjectResolver() = default;
    virtual QFuture<ResolvedFolder> resolve(QString path) = 0;
};

// Takes every folder as a plain folder, without looking at the disk.
class PlainFolderResolver final : public ProjectResolver {
public:
    QFuture<ResolvedFolder> resolve(QString path) override {
        return QtFuture::makeReadyFuture(ResolvedFolder{std::move(path), Project::Kind::folder});
    }
};
