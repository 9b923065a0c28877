#pragma once

#include "Platform/Async/MainExecutor.h"
#include "TolvaCore/Daemon/DaemonStream.h"
#include "TolvaCore/Git/WorkspaceHost.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace protocol {
struct WorkspaceRequest;
}

// The workspace host of a project on another machine's daemon: every operation opens a
// fresh stream, sends one workspace hello carrying the request (and content), reads one
// reply line (and content) and closes the stream. Copies share the opener.
class DaemonWorkspaceHost final : public WorkspaceHost {
public:
    // Called on the main thread; none while the daemon can't be reached.
    using Open = std::function<std::shared_ptr<DaemonStream>()>;

    // The reply's header line.
    struct Reply {
        struct Entry {
            QString name;
            std::optional<bool> dir;
            std::optional<qint64> size;
            std::optional<qint64> modified;  // seconds since 1970
        };
        std::optional<QString> error;
        std::optional<QString> message;
        std::optional<std::vector<Entry>> entries;
        std::optional<qint64> size;
        std::optional<qint64> length;
        std::optional<bool> stream;
        std::optional<qint32> status;
        std::optional<QString> stderrText;
        std::optional<QString> stamp;
        std::optional<QHash<QString, qint64>> counts;
        std::optional<QString> path;
        std::optional<QString> name;
        std::optional<bool> trashed;
    };
    // Content sent after the hello: bytes in memory, or a local file read in pieces.
    using Body = std::variant<std::monostate, QByteArray, QString>;
    // The outcome of one exchange; no reply when no decodable header line came.
    struct Exchange {
        std::optional<Reply> reply;
        QByteArray body;  // empty when written to an output file
        bool isComplete = false;
        bool writeFailed = false;
    };

    static constexpr qint64 pieceSize = 262144;
    // The longest reply header line held; a longer one ends the exchange.
    static constexpr qsizetype headerLimit = 64 * 1024 * 1024;

    explicit DaemonWorkspaceHost(Open open, Platform::MainExecutor& executor = Platform::MainExecutor::main());

    QFuture<std::optional<GitRun>> git(const QStringList& arguments, const QString& directory, double timeout,
                                       const std::optional<QByteArray>& input) override;
    QFuture<std::optional<GitRun>> gitOperation(const QStringList& arguments, const QString& directory, double timeout,
                                                const std::optional<QByteArray>& input) override;
    QFuture<std::optional<std::vector<DirectoryEntry>>> list(const QString& path) override;
    QFuture<std::optional<FileRead>> read(const QString& path, qint64 limit) override;
    QFuture<Result<void>> write(const QString& path, const QByteArray& contents) override;
    QFuture<QHash<QString, qint64>> lineCounts(const QStringList& paths, qint64 limit) override;
    QFuture<std::optional<QString>> stamp(const QString& path) override;
    QFuture<std::optional<QByteArray>> tail(const QString& path, qint64 limit) override;
    QFuture<Result<QStringList>> upload(const QStringList& localFiles, const QString& directory,
                                        Progress progress) override;
    QFuture<Result<QString>> download(const QString& path, const QString& destination, Progress progress) override;
    // As download, under a free name in the folder.
    QFuture<Result<QString>> downloadInto(const QString& path, const QString& folder, Progress progress);
    QFuture<Result<bool>> remove(const QString& path) override;
    QFuture<Result<void>> create(const QString& path, bool directory) override;
    QFuture<Result<void>> move(const QString& path, const QString& newPath) override;

    // One reply header line without its line feed; never throws.
    static std::optional<Reply> decodeReply(QByteArrayView line);
    // The sentence for a failed reply about the path.
    static QString message(const Reply& reply, const QString& path);

private:
    struct Cycle;
    Open open_;
    Platform::MainExecutor* executor_;

    // Runs one request cycle; `done` gets the exchange on the main thread.
    void cycle(const protocol::WorkspaceRequest& request, double timeout, std::shared_ptr<Cycle> cycle,
               std::function<void(Exchange)> done) const;
    // Sends the hello and the body, then reads the reply; on the cycle's own thread.
    static Exchange exchange(DaemonStream& stream, const QByteArray& hello, const Cycle& cycle);
    QFuture<std::optional<GitRun>> runGit(const QStringList& arguments, const QString& directory, double timeout,
                                          const std::optional<QByteArray>& input, bool operation);
    QFuture<Result<QString>> download(const QString& path, const QString& folder, bool intoFolder, Progress progress);
    template <class T>
    QFuture<Result<T>> mutate(const protocol::WorkspaceRequest& request, const QString& path,
                              std::function<T(const Reply&)> result, std::shared_ptr<Cycle> what = nullptr,
                              double timeout = 30);
};

void from_json(const nlohmann::json& in, DaemonWorkspaceHost::Reply::Entry& entry);
void from_json(const nlohmann::json& in, DaemonWorkspaceHost::Reply& reply);
