#include "Agents/Setup/CodexAppServer.h"

#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <climits>
#include <csignal>
#include <poll.h>
#include <unistd.h>

QString CodexAppServer::Failure::description() const {
    switch (kind) {
    case Kind::rejected: return QStringLiteral("codex app-server rejected %1: %2").arg(method, message);
    case Kind::timedOut: return QStringLiteral("codex app-server timed out");
    case Kind::exited: return QStringLiteral("codex app-server exited early");
    case Kind::couldNotStart: return message;
    }
    return {};
}

CodexAppServer::CodexAppServer(std::unique_ptr<Platform::ProcessRunner::Channel> channel, Clock::time_point deadline)
    : channel_(std::move(channel)), deadline_(deadline) {}

CodexAppServer::~CodexAppServer() = default;

std::expected<std::unique_ptr<CodexAppServer>, CodexAppServer::Failure>
CodexAppServer::start(const QString& executable, const SetupEnvironment& environment, const QString& home,
                      Clock::time_point deadline) {
    SetupEnvironment childEnvironment = environment;
    const QString searchPath = environment.contains(QStringLiteral("PATH"))
                                   ? environment.value(QStringLiteral("PATH"))
                                   : QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin");
    childEnvironment.insert(QStringLiteral("PATH"), QFileInfo(executable).path() + u':' + searchPath);
    QStringList entries;
    for (auto it = childEnvironment.cbegin(); it != childEnvironment.cend(); ++it)
        entries.append(it.key() + u'=' + it.value());

    Platform::ProcessRunner::Request request;
    request.program = executable;
    request.arguments = {QStringLiteral("app-server")};
    request.directory = home;
    request.environment = entries;
    auto channel = Platform::ProcessRunner::Channel::open(request);
    if (!channel) return std::unexpected(Failure{Failure::Kind::couldNotStart, {}, channel.error()});
    return std::unique_ptr<CodexAppServer>(new CodexAppServer(std::move(*channel), deadline));
}

std::expected<void, CodexAppServer::Failure> CodexAppServer::send(const nlohmann::ordered_json& message) {
    const std::string line = message.dump() + '\n';
    if (!channel_->write(QByteArrayView(line.data(), qsizetype(line.size()))))
        return std::unexpected(Failure{Failure::Kind::exited, {}, {}});
    return {};
}

std::expected<JSONValue, CodexAppServer::Failure> CodexAppServer::request(const QString& method,
                                                                          nlohmann::ordered_json params) {
    const qint64 id = nextID_++;
    nlohmann::ordered_json message{{"method", method.toStdString()}, {"id", id}, {"params", std::move(params)}};
    if (auto sent = send(message); !sent) return std::unexpected(sent.error());
    const QString idText = QString::number(id);
    while (true) {
        auto line = readLine();
        if (!line) return std::unexpected(line.error());
        const auto reply = JSONValue::parse(*line);
        if (!reply || !reply->isObject()) continue;
        const JSONValue* replyID = reply->value(QStringLiteral("id"));
        if (!replyID || replyID->type() != JSONValue::Type::number || replyID->text() != idText) continue;
        if (const JSONValue* error = reply->value(QStringLiteral("error")); error && error->isObject()) {
            const JSONValue* text = error->value(QStringLiteral("message"));
            return std::unexpected(
                Failure{Failure::Kind::rejected, method, text && text->isString() ? text->text() : QString()});
        }
        const JSONValue* result = reply->value(QStringLiteral("result"));
        return result && result->isObject() ? *result : JSONValue::object();
    }
}

std::expected<QByteArray, CodexAppServer::Failure> CodexAppServer::readLine() {
    while (true) {
        if (const qsizetype end = buffer_.indexOf('\n'); end >= 0) {
            QByteArray line = buffer_.first(end);
            buffer_.remove(0, end + 1);
            return line;
        }
        const auto left = deadline_ - Clock::now();
        if (left <= Clock::duration::zero()) return std::unexpected(Failure{Failure::Kind::timedOut, {}, {}});
        const auto wait =
            std::min<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1, INT_MAX);
        pollfd entry{channel_->output(), POLLIN, 0};
        const int ready = ::poll(&entry, 1, int(wait));
        if (ready < 0 && errno != EINTR) return std::unexpected(Failure{Failure::Kind::exited, {}, {}});
        if (ready <= 0) continue;
        char chunk[65536];
        const ssize_t count = ::read(channel_->output(), chunk, sizeof chunk);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count <= 0) return std::unexpected(Failure{Failure::Kind::exited, {}, {}});
        buffer_.append(chunk, count);
        // No reply of the server is this long; a stream without line ends is a broken server.
        if (buffer_.size() > maximumLineLength) return std::unexpected(Failure{Failure::Kind::exited, {}, {}});
    }
}

void CodexAppServer::close() {
    channel_->closeInput();
    auto waitForExit = [this](std::chrono::milliseconds limit) {
        const auto until = Clock::now() + limit;
        while (!channel_->hasExited()) {
            if (Clock::now() >= until) return false;
            QThread::msleep(20);
        }
        return true;
    };
    if (waitForExit(std::chrono::milliseconds(1500))) return;
    channel_->signalGroup(SIGTERM);
    if (waitForExit(std::chrono::milliseconds(1000))) return;
    channel_->signalGroup(SIGKILL);
}
