#pragma once

#include "TolvaCore/Remote/RemoteMachineAccess.h"

#include <QHash>
#include <QPromise>

#include <functional>
#include <memory>
#include <vector>

// A machine access for tests and previews: answers from what the test set, records
// every call in order, and can hold the asynchronous answers back until released.
class RecordingRemoteMachineAccess final : public RemoteMachineAccess {
    Q_OBJECT
public:
    struct Call {
        QString operation;                    // the operation's name, "add", "folderNames" ...
        QUuid machine;                        // the machine id it was given, if any
        QString path;                         // the path it was given, if any
        std::optional<RemoteMachine> record;  // the record add, update and test were given
        bool operator==(const Call&) const = default;
    };

    explicit RecordingRemoteMachineAccess(QList<RemoteMachine> machines = {}, QObject* parent = nullptr);

    QList<RemoteMachine> machines() const override { return machines_; }
    std::optional<RemoteConnectionState> state(const QUuid& machine) const override;
    std::optional<QString> home(const QUuid& machine) const override;

    void connectMachine(const QUuid& machine) override;
    void disconnectMachine(const QUuid& machine) override;
    QFuture<bool> ensureConnected(const QUuid& machine) override;
    QFuture<std::optional<RemotePathKind>> pathKind(const QString& path, const QUuid& machine) override;
    QFuture<std::optional<QStringList>> folderNames(const QString& path, const QUuid& machine) override;
    QFuture<void> add(const RemoteMachine& machine) override;
    QFuture<void> update(const RemoteMachine& machine) override;
    QFuture<RemoteTestResult> test(const RemoteMachine& machine) override;
    QFuture<QStringList> sshConfigHosts() override;

    // What the fake answers.
    void setState(const QUuid& machine, std::optional<RemoteConnectionState> state);
    void setHome(const QUuid& machine, std::optional<QString> home);
    QHash<QString, RemotePathKind> pathKinds;  // by path; missing paths answer none
    QHash<QString, QStringList> folders;       // by path; missing paths answer none
    RemoteTestResult testResult{RemoteTestResult::Case::connected, QStringLiteral("Linux x86_64")};
    QStringList configHosts;

    // Every call so far, in order.
    const std::vector<Call>& calls() const { return calls_; }
    // Called as each call is recorded, before it is answered.
    std::function<void(const Call&)> onCall;

    // While holding, asynchronous answers wait until releaseHeld().
    void setHoldsAnswers(bool holds) { holds_ = holds; }
    void releaseHeld();

private:
    void record(Call call);
    template <class T>
    QFuture<T> answer(Call call, std::function<T()> value);

    QList<RemoteMachine> machines_;
    QHash<QUuid, RemoteConnectionState> states_;
    QHash<QUuid, QString> homes_;
    std::vector<Call> calls_;
    bool holds_ = false;
    std::vector<std::function<void()>> held_;
};
