#pragma once

#include "Files/FileTree/FileTreeModel.h"
#include "Files/LocalWorkspaceHost.h"
#include "TestSupport/FakeMainExecutor.h"
#include "TestSupport/Waiting.h"
#include "TolvaCore/Daemon/DaemonWorkspaceHost.h"
#include "Tolva/tests/QtPrinting.h"
#include "TolvaCore/tests/DaemonTesting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace FileTreeTesting {

using namespace std::chrono_literals;

// A real host whose answers are waited for where they are asked, so a tree on a fake clock
// sees each one come in at the time it asked: the tests step time without racing the host.
// It keeps the folders it was asked to list, with the fake time of each request.
class SettledHost final : public WorkspaceHost {
public:
    struct Listing {
        QString path;
        Platform::MainExecutor::Duration at;
    };

    SettledHost(std::shared_ptr<WorkspaceHost> real, Platform::FakeMainExecutor& clock,
                Platform::FakeMainExecutor* hostExecutor = nullptr)
        : real_(std::move(real)), clock_(clock), hostExecutor_(hostExecutor) {}

    std::vector<Listing> listings;
    QStringList gitCommands;  // the first argument of each git run

    QFuture<std::optional<GitRun>> git(const QStringList& arguments, const QString& directory, double timeout,
                                       const std::optional<QByteArray>& input) override {
        gitCommands.append(arguments.value(0));
        return settled(real_->git(arguments, directory, timeout, input));
    }
    QFuture<std::optional<std::vector<DirectoryEntry>>> list(const QString& path) override {
        listings.push_back({path, clock_.now().time_since_epoch()});
        return settled(real_->list(path));
    }
    QFuture<std::optional<FileRead>> read(const QString& path, qint64 limit) override {
        return settled(real_->read(path, limit));
    }
    QFuture<Result<void>> write(const QString& path, const QByteArray& contents) override {
        return settled(real_->write(path, contents));
    }
    QFuture<Result<QStringList>> upload(const QStringList& files, const QString& directory,
                                        Progress progress) override {
        return settled(real_->upload(files, directory, std::move(progress)));
    }
    QFuture<Result<QString>> download(const QString& path, const QString& destination, Progress progress) override {
        return settled(real_->download(path, destination, std::move(progress)));
    }
    QFuture<Result<bool>> remove(const QString& path) override { return settled(real_->remove(path)); }
    QFuture<Result<void>> create(const QString& path, bool directory) override {
        return settled(real_->create(path, directory));
    }
    QFuture<Result<void>> move(const QString& path, const QString& newPath) override {
        return settled(real_->move(path, newPath));
    }

    QStringList listedPaths() const {
        QStringList paths;
        for (const Listing& listing : listings) paths.append(listing.path);
        return paths;
    }

private:
    template <class T>
    QFuture<T> settled(QFuture<T> future) {
        const bool answered = Testing::until([&] { return future.isFinished(); },
                                             [this] {
                                                 if (hostExecutor_) hostExecutor_->runPosted();
                                                 std::this_thread::sleep_for(1ms);
                                             });
        EXPECT_TRUE(answered) << "the host did not answer";
        return future;
    }

    std::shared_ptr<WorkspaceHost> real_;
    Platform::FakeMainExecutor& clock_;
    Platform::FakeMainExecutor* hostExecutor_;
};

inline void writeFile(const QString& path, const QByteArray& bytes = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

inline void git(const QString& directory, const QStringList& arguments) {
    Platform::ProcessRunner::Request request{QStringLiteral("git"), arguments, directory, {}, {}, 120s};
    const auto outcome = Platform::ProcessRunner::run(request);
    ASSERT_TRUE(outcome && outcome->status == 0) << arguments.join(' ').toStdString();
}

inline QStringList names(const QList<FileTreeRow>& rows) {
    QStringList shown;
    for (const FileTreeRow& row : rows) shown.append(QString(row.depth * 2, QLatin1Char(' ')) + row.node.name);
    return shown;
}

// The tree's node at the path. A tree that never listed it (its host didn't answer) fails the
// test here, and the test goes on with a node that names the path instead of reading an empty one.
inline FileNode nodeAt(const FileTreeModel& tree, const QString& path) {
    if (const auto node = tree.node(path)) return *node;
    ADD_FAILURE() << "the tree holds no " << path.toStdString();
    return {path, path.section(u'/', -1), false};
}

// Runs a task of the model to its end on the fake clock.
template <class T>
T finish(Platform::FakeMainExecutor& executor, QObject* owner, Platform::Task<T> task) {
    const QFuture<T> future = Platform::launch(owner, std::move(task));
    for (int i = 0; i < 1000 && !future.isFinished(); ++i) executor.advance(100ms);
    EXPECT_TRUE(future.isFinished());
    if constexpr (!std::is_void_v<T>) return future.result();
}

// Where a test's tree lives: a folder on this machine, reached directly or through the real
// daemon of this build.
enum class Place { local, daemon };

inline std::string placeName(const ::testing::TestParamInfo<Place>& info) {
    return info.param == Place::local ? "Local" : "Daemon";
}

class TreeTest : public ::testing::TestWithParam<Place> {
protected:
    Platform::FakeMainExecutor executor;
    Platform::FakeMainExecutor daemonExecutor;
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("project"));
    std::unique_ptr<DaemonTesting::RealDaemon> daemon;
    std::shared_ptr<SettledHost> host;

    void SetUp() override {
        QDir().mkpath(root);
        std::shared_ptr<WorkspaceHost> real;
        if (GetParam() == Place::daemon) {
            daemon = std::make_unique<DaemonTesting::RealDaemon>();
            ASSERT_TRUE(daemon->connect()->isConnected()) << "no tolvad of this build serves";
            real = std::make_shared<DaemonWorkspaceHost>(
                [this]() -> std::shared_ptr<DaemonStream> {
                    auto stream = daemon->connect();
                    return stream->isConnected() ? stream : nullptr;
                },
                daemonExecutor);
        } else {
            real = std::make_shared<LocalWorkspaceHost>();
        }
        host = std::make_shared<SettledHost>(real, executor, &daemonExecutor);
    }

    // The tree of the project folder, polled: its changes are noted when the test says.
    std::unique_ptr<FileTreeModel> makeTree(const QString& at = {}) {
        auto tree = std::make_unique<FileTreeModel>(at.isEmpty() ? root : at, std::nullopt, host, false, executor);
        executor.runPosted();
        return tree;
    }
    void settle() { executor.advance(1s); }
    // The tree the window shows (watched here, polled elsewhere) of src/a.ts, src/b.ts and
    // notes.txt, with src open.
    std::unique_ptr<FileTreeModel> makeShownTree() {
        writeFile(root + "/src/a.ts");
        writeFile(root + "/src/b.ts");
        writeFile(root + "/notes.txt");
        auto tree = std::make_unique<FileTreeModel>(root, std::nullopt, host, GetParam() == Place::local, executor);
        executor.runPosted();
        settle();
        tree->toggle("src");
        settle();
        return tree;
    }
};

}  // namespace FileTreeTesting
