#pragma once

#include "Agents/Setup/JSONValue.h"
#include "Agents/Setup/SetupEnvironment.h"
#include "Platform/Async/MainExecutor.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class CodexAppServer;

// Gets our hooks in Codex's "hooks.json" trusted through Codex's application server, so that
// the user need not confirm them at Codex's next start.
namespace CodexHookTrust {

struct Outcome {
    enum class Kind { failed, trusted, codexNotFound };
    Kind kind;
    QString message;  // failed: why
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

struct ListedHook {
    QString key;
    std::optional<QString> command;
    QString currentHash;
    QString trustStatus;
    friend bool operator==(const ListedHook&, const ListedHook&) = default;

    // The hooks of a "hooks/list" result, the first of each key.
    static QList<ListedHook> list(const JSONValue& result);
};

// The first executable "codex" of the folders it is usually installed in.
std::optional<QString> codexExecutable(const QString& home);

// Does the whole attempt on a thread of its own, within `timeout`; `done` runs once, on the
// executor's thread, after the server has been closed.
void grant(const QString& hooksPath, const QString& command, const SetupEnvironment& environment, const QString& home,
           std::chrono::milliseconds timeout, std::function<void(Outcome)> done,
           Platform::MainExecutor& executor = Platform::MainExecutor::main());

// The exchange on a started server.
Outcome trustHooks(CodexAppServer& server, const QString& hooksPath, const QString& command);

}  // namespace CodexHookTrust
