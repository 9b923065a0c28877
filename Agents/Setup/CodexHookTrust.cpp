#include "Agents/Setup/CodexHookTrust.h"

#include "Agents/Setup/CodexAppServer.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <thread>

namespace CodexHookTrust {
namespace {

using OrderedJson = nlohmann::ordered_json;

const JSONValue* stringMember(const JSONValue& object, const char* key) {
    const JSONValue* value = object.value(QString::fromLatin1(key));
    return value && value->isString() ? value : nullptr;
}

std::expected<QList<ListedHook>, CodexAppServer::Failure> ourHooks(CodexAppServer& server, const QString& hooksPath,
                                                                   const QString& command) {
    const std::string folder = QFileInfo(hooksPath).path().toStdString();
    auto result = server.request(QStringLiteral("hooks/list"), OrderedJson{{"cwds", OrderedJson::array({folder})}});
    if (!result) return std::unexpected(result.error());
    QList<ListedHook> ours;
    for (const ListedHook& hook : ListedHook::list(*result))
        if (hook.key.startsWith(hooksPath + u':') && hook.command == command) ours.append(hook);
    return ours;
}

QList<ListedHook> untrusted(const QList<ListedHook>& hooks) {
    QList<ListedHook> left;
    for (const ListedHook& hook : hooks)
        if (hook.trustStatus != QStringLiteral("trusted")) left.append(hook);
    return left;
}

// Runs of digits compare by their value, so "v22.1.0" comes after "v9.0.0".
bool numericallyBefore(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype startA = i, startB = j;
            while (i < a.size() && a[i].isDigit()) ++i;
            while (j < b.size() && b[j].isDigit()) ++j;
            const QString runA = a.mid(startA, i - startA), runB = b.mid(startB, j - startB);
            const qulonglong valueA = runA.toULongLong(), valueB = runB.toULongLong();
            if (valueA != valueB) return valueA < valueB;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

Outcome failed(const QString& message) { return Outcome{Outcome::Kind::failed, message}; }

}  // namespace

QList<ListedHook> ListedHook::list(const JSONValue& result) {
    QList<ListedHook> hooks;
    QSet<QString> keys;
    const JSONValue* data = result.value(QStringLiteral("data"));
    if (!data || !data->isArray()) return hooks;
    for (const JSONValue& folder : data->items()) {
        const JSONValue* listed = folder.value(QStringLiteral("hooks"));
        if (!listed || !listed->isArray()) continue;
        for (const JSONValue& hook : listed->items()) {
            const JSONValue *key = stringMember(hook, "key"), *hash = stringMember(hook, "currentHash"),
                            *status = stringMember(hook, "trustStatus");
            if (!key || !hash || !status || keys.contains(key->text())) continue;
            keys.insert(key->text());
            const JSONValue* command = stringMember(hook, "command");
            hooks.append(ListedHook{key->text(), command ? std::optional(command->text()) : std::nullopt, hash->text(),
                                    status->text()});
        }
    }
    return hooks;
}

std::optional<QString> codexExecutable(const QString& home) {
    QStringList folders{QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin"),
                        QStringLiteral("/usr/bin")};
    for (const char* relative :
         {".local/bin", ".npm-global/bin", ".bun/bin", ".volta/bin", ".local/share/mise/shims", ".asdf/shims", "bin"})
        folders.append(QDir(home).filePath(QString::fromLatin1(relative)));
    const QDir versions(QDir(home).filePath(QStringLiteral(".nvm/versions/node")));
    QStringList names = versions.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return numericallyBefore(b, a); });
    for (const QString& name : names) folders.append(versions.filePath(name) + QStringLiteral("/bin"));
    for (const QString& folder : folders) {
        const QFileInfo candidate(folder + QStringLiteral("/codex"));
        if (candidate.isFile() && candidate.isExecutable()) return candidate.filePath();
    }
    return std::nullopt;
}

Outcome trustHooks(CodexAppServer& server, const QString& hooksPath, const QString& command) {
    const OrderedJson clientInfo{{"clientInfo", {{"name", "tolva"}, {"title", "Tolva"}, {"version", "1"}}}};
    if (auto initialized = server.request(QStringLiteral("initialize"), clientInfo); !initialized)
        return failed(initialized.error().description());
    if (auto sent = server.send(OrderedJson{{"method", "initialized"}}); !sent)
        return failed(sent.error().description());

    auto listed = ourHooks(server, hooksPath, command);
    if (!listed) return failed(listed.error().description());
    if (listed->isEmpty()) return failed(QStringLiteral("hooks/list doesn't show Tolva's hooks"));
    const QList<ListedHook> toTrust = untrusted(*listed);
    if (toTrust.isEmpty()) return Outcome{Outcome::Kind::trusted, {}};

    OrderedJson state = OrderedJson::object();
    for (const ListedHook& hook : toTrust)
        state[hook.key.toStdString()] = OrderedJson{{"trusted_hash", hook.currentHash.toStdString()}};
    const OrderedJson edit{{"keyPath", "hooks.state"}, {"value", std::move(state)}, {"mergeStrategy", "upsert"}};
    if (auto written = server.request(QStringLiteral("config/batchWrite"),
                                      OrderedJson{{"edits", OrderedJson::array({edit})}, {"reloadUserConfig", true}});
        !written)
        return failed(written.error().description());

    auto again = ourHooks(server, hooksPath, command);
    if (!again) return failed(again.error().description());
    // Our hooks gone from the second listing are not trusted ones.
    if (again->isEmpty()) return failed(QStringLiteral("hooks/list doesn't show Tolva's hooks"));
    const QList<ListedHook> left = untrusted(*again);
    if (left.isEmpty()) return Outcome{Outcome::Kind::trusted, {}};
    return failed(
        QStringLiteral("%1 hooks are still %2 after trusting them").arg(left.size()).arg(left.first().trustStatus));
}

void grant(const QString& hooksPath, const QString& command, const SetupEnvironment& environment, const QString& home,
           std::chrono::milliseconds timeout, std::function<void(Outcome)> done, Platform::MainExecutor& executor) {
    std::thread([=, done = std::move(done), executor = executor.handle()] {
        const auto executable = codexExecutable(home);
        Outcome outcome{Outcome::Kind::codexNotFound, {}};
        if (executable) {
            const auto deadline = CodexAppServer::Clock::now() + timeout;
            auto server = CodexAppServer::start(*executable, environment, home, deadline);
            if (!server) {
                outcome = failed(server.error().description());
            } else {
                outcome = trustHooks(**server, hooksPath, command);
                (*server)->close();
            }
        }
        executor.post([done, outcome] { done(outcome); });
    }).detach();
}

}  // namespace CodexHookTrust
