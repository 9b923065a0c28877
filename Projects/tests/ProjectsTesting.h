#pragma once

#include "Files/LocalWorkspaceHost.h"
#include "Platform/Process/ProcessRunner.h"
#include "TestSupport/Patience.h"
#include "Projects/ProjectsModel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <mutex>
#include <ostream>

// GoogleTest finds PrintTo through the namespace of the printed type, so this overload has to stay
// in the global namespace, next to QString, for failed expectations to show the text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

inline void PrintTo(const TaskState& state, std::ostream* out) {
    *out << (state.kind == TaskState::Kind::preparing ? "preparing" : "failed: ") << state.message.toStdString();
}

// Two calls with the same name and path still give two different projects, since the id is new
// each time. Compare ids, not paths, to tell them apart.
inline Project makeProject(const QString& name, const QString& path, Project::Kind kind = Project::Kind::git,
                           std::optional<QUuid> machine = std::nullopt) {
    Project project;
    project.id = QUuid::createUuid();
    project.name = name;
    project.path = path;
    project.kind = kind;
    project.addedAt = QDateTime::currentDateTime();
    project.machine = machine;
    return project;
}

inline Session makeSession(const QUuid& project, const QString& directory, std::optional<QUuid> task = std::nullopt) {
    Session session;
    session.id = QUuid::createUuid();
    session.projectID = project;
    session.directory = directory;
    session.createdAt = QDateTime::currentDateTime();
    session.task = task;
    return session;
}

// Name, branch and base are the same for each task made here; tasks of one project differ in id,
// path and creation time.
inline ProjectTask makeTask(const QUuid& project, const QString& path) {
    ProjectTask task;
    task.id = QUuid::createUuid();
    task.projectID = project;
    task.name = QStringLiteral("task");
    task.branch = QStringLiteral("tolva/task");
    task.path = path;
    task.base = QStringLiteral("main");
    task.createdAt = QDateTime::currentDateTime();
    return task;
}

// The operation's result once the event loop has brought it about.
template <class T>
T waitFor(const QFuture<T>& future) {
    return Testing::resultOf(future);
}

// Takes the task by value and moves it on, so the caller gives it up.
template <class T>
T waitFor(Platform::Task<T> task) {
    return Testing::resultOf(std::move(task));
}

// A store that counts its loads and saves; saves can be made to fail.
class CountingStore final : public ProjectStore {
public:
    explicit CountingStore(ProjectLibrary library = {}) : library_(std::move(library)) {}

    QFuture<StoreResult<ProjectLibrary>> load() override {
        // The lock covers the counter and the library together, so a load cannot copy a library
        // that a save is replacing.
        std::lock_guard lock(mutex_);
        ++loads;
        // Checked after the count, so a load that fails still shows up in loads.
        if (loadError) return QtFuture::makeReadyFuture(StoreResult<ProjectLibrary>(std::unexpected(*loadError)));
        return QtFuture::makeReadyFuture(StoreResult<ProjectLibrary>(library_));
    }
    QFuture<StoreResult<void>> save(ProjectLibrary library) override {
        std::lock_guard lock(mutex_);
        ++saves;
        // A refused save is counted too, but leaves library_ untouched: library() and later loads
        // still give the last library that was accepted.
        if (failsSaves)
            return QtFuture::makeReadyFuture(StoreResult<void>(std::unexpected(FileSystemError{"disk full"})));
        library_ = std::move(library);
        return QtFuture::makeReadyFuture(StoreResult<void>());
    }
    ProjectLibrary library() {
        std::lock_guard lock(mutex_);
        return library_;
    }

    int loads = 0;
    int saves = 0;
    bool failsSaves = false;
    std::optional<StoreError> loadError;

private:
    std::mutex mutex_;
    ProjectLibrary library_;
};

// Answers every folder with a fixed kind.
class FixedResolver final : public ProjectResolver {
public:
    explicit FixedResolver(Project::Kind kind) : kind_(kind) {}
    // Hands the path back unchanged and never looks at the disk, so the folder need not exist.
    QFuture<ResolvedFolder> resolve(QString path) override {
        return QtFuture::makeReadyFuture(ResolvedFolder{std::move(path), kind_});
    }

private:
    Project::Kind kind_;
};

// A temporary home folder (HOME points at it while the test runs) with git set up to commit.
class TemporaryHome : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        savedHome_ = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home()));
        // Author and committer come from the environment, so a commit needs no git configuration
        // in the empty home folder.
        for (const char* name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"}) qputenv(name, "Tolva Test");
        for (const char* name : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"}) qputenv(name, "test@example.org");
        // Makes git skip the system-wide configuration. With HOME moved as well, settings of the
        // machine such as a default branch or commit signing stay out of the tests.
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
    }
    void TearDown() override { qputenv("HOME", savedHome_); }

    QString home() const { return FolderPath::canonical(QUrl::fromLocalFile(home_.path() + u'/')); }
    QString path(const QString& relative) const { return home() + u'/' + relative; }

    // Runs git and expects it to succeed; returns its output.
    static QString git(const QString& directory, const QStringList& arguments) {
        // A failing command is reported without stopping the test, and whatever it printed is
        // still returned. The result is empty when the process could not be run at all.
        Platform::ProcessRunner::Request request;
        request.program = QStringLiteral("/usr/bin/git");
        request.arguments = arguments;
        request.directory = directory;
        const auto outcome = Platform::ProcessRunner::run(request);
        EXPECT_TRUE(outcome && outcome->status == 0)
            << arguments.join(u' ').toStdString() << ": " << (outcome ? outcome->error.toStdString() : "no git");
        return outcome ? QString::fromUtf8(outcome->output) : QString();
    }

    // A repository with one commit on "main" holding a README.
    QString makeRepository(const QString& relative) const {
        // The branch is named explicitly, since git's default branch name depends on version and
        // configuration. README has to be written before it can be added, and added before the
        // commit has anything to record.
        const QString folder = path(relative);
        EXPECT_TRUE(QDir().mkpath(folder));
        git(folder, {"init", "-q", "-b", "main"});
        write(folder + "/README", "hello\n");
        git(folder, {"add", "README"});
        git(folder, {"commit", "-q", "-m", "first"});
        return folder;
    }

    // Creates missing parent folders and replaces an existing file. The assertion leaves just this
    // helper, so after a failed open the calling test goes on.
    static void write(const QString& file, const QByteArray& contents) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
        out.write(contents);
    }
    // A missing file and an empty one both read as empty; check for existence where the difference
    // matters.
    static QByteArray read(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

private:
    QTemporaryDir home_;
    QByteArray savedHome_;
};

// Screenshots of views, for looking at: in TOLVA_SCREENSHOT_DIR when set, else in a folder
// that goes with the test.
class Screenshots {
public:
    Screenshots() {
        const QString named = qEnvironmentVariable("TOLVA_SCREENSHOT_DIR");
        folder_ = named.isEmpty() ? temporary_.path() : named;
    }
    void snap(QWidget& widget, const QString& name) const {
        // Lets pending layout and style changes take effect before the widget is grabbed.
        QCoreApplication::processEvents();
        const QString file = QDir(folder_).filePath(name + ".png");
        EXPECT_TRUE(widget.grab().toImage().save(file)) << file.toStdString();
    }

private:
    QTemporaryDir temporary_;
    QString folder_;
};
