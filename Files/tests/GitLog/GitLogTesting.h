#pragma once

#include "Files/GitLog/GitLogController.h"
#include "TestSupport/Patience.h"
#include "Platform/Async/FutureWatch.h"
#include "TolvaCore/tests/Git/GitTesting.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace GitLogTesting {

// Repositories for the log, made by git fast-import, with this machine's git behind a host
// that writes every run down.
struct LogRepositories {
    GitTesting::Repositories repositories;
    std::shared_ptr<GitTesting::LocalTestHost> host = repositories.host();

    struct Commit {
        QByteArray message;
        QByteArray author = "Tolva Tests";
    };

    // `count` commits on the branch, one after the other, the first on `from` (a revision)
    // or a root commit; commit i changes the file "f" to i.
    void commits(const QString& folder, const QString& branch, int count, const std::function<Commit(int)>& commit,
                 const std::optional<QString>& from = std::nullopt) const {
        if (!QDir(repositories.path(folder)).exists()) {
            QDir().mkpath(repositories.path(folder));
            repositories.git(folder, {"init", "-q", "-b", "main"});
        }
        QByteArray stream;
        for (int index = 0; index < count; ++index) {
            const Commit made = commit(index);
            const QByteArray time = QByteArray::number(1700000000 + index * 60) + " +0000\n";
            const QByteArray content = QByteArray::number(index) + '\n';
            stream += "commit refs/heads/" + branch.toUtf8() + "\nauthor " + made.author + " <a@tolva.invalid> " +
                      time + "committer Tolva Tests <tests@tolva.invalid> " + time + data(made.message);
            if (index == 0 && from) stream += "from " + from->toUtf8() + '\n';
            stream += "M 100644 inline f\n" + data(content);
        }
        repositories.git(folder, {"fast-import", "--quiet"}, false, stream);
    }
    QString git(const QString& folder, const QStringList& arguments) const {
        return QString::fromUtf8(repositories.git(folder, arguments)).trimmed();
    }
    QString root(const QString& folder) const { return repositories.path(folder); }

    // The runs so far whose arguments begin with the given ones.
    int runs(const QStringList& beginning) const {
        int count = 0;
        for (const QStringList& run : host->runs()) count += run.mid(0, beginning.size()) == beginning;
        return count;
    }

    static QByteArray data(const QByteArray& bytes) {
        return "data " + QByteArray::number(bytes.size()) + '\n' + bytes + '\n';
    }
};

// A host that can't run git at all: every run comes back as none.
class UnreachableHost final : public WorkspaceHost {
public:
    int runs = 0;
    QFuture<std::optional<GitRun>> git(const QStringList&, const QString&, double,
                                       const std::optional<QByteArray>&) override {
        ++runs;
        return Platform::finished(std::optional<GitRun>());
    }
    QFuture<std::optional<std::vector<DirectoryEntry>>> list(const QString&) override {
        return Platform::finished(std::optional<std::vector<DirectoryEntry>>());
    }
    QFuture<std::optional<FileRead>> read(const QString&, qint64) override {
        return Platform::finished(std::optional<FileRead>());
    }
};

inline bool loaded(const GitLogController& controller) {
    return Testing::eventually([&] { return !controller.isLoading(); });
}

inline QStringList hashes(const std::vector<GitCommit>& commits) {
    QStringList list;
    for (const GitCommit& commit : commits) list << commit.hash;
    return list;
}

}  // namespace GitLogTesting
