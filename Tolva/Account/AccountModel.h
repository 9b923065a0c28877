#pragma once

#include "Platform/Async/MainTask.h"
#include "Platform/Desktop/SecretStore.h"
#include "Platform/UserDefaults.h"
#include "TolvaCore/Account/AccountClient.h"
#include "TolvaCore/AppInfo.h"
#include "TolvaCore/RemoteMachine.h"
#include "TolvaCore/Voice/VoiceRecordingError.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <expected>
#include <functional>
#include <optional>

class TerminalDaemon;
class TerminalSessions;

// The user's account as the application sees it: who is signed in, the account and its
// devices, the server's address, the busy flag and the text the account views show, and the
// operations that talk to the back end. The session token lives in memory and in one item of
// the keychain, nowhere else: never in the defaults, a log or a view. Main thread only.
class AccountModel final : public QObject {
    Q_OBJECT
public:
    struct State {
        bool signedIn;
        QString email;  // while signed in
        static State signedOut() { return {false, {}}; }
        static State signedInAs(QString email) { return {true, std::move(email)}; }
        friend bool operator==(const State&, const State&) = default;
    };
    // The saved session: the keychain item's content.
    struct Saved {
        QString server;
        QString token;
        QString email;
    };
    // What the relay sync asks of the application; left out, no ssh machines and no name.
    class Machines {
    public:
        virtual ~Machines() = default;
        // The ssh machines, in the user's order.
        virtual QList<RemoteMachine> machines() const { return {}; }
        // The name this computer shows on phones.
        virtual QString displayName() const { return {}; }

        // The machines that answer nothing.
        static const Machines& none();
    };
    // Each outlives the model.
    struct Sources {
        Platform::UserDefaults& defaults;
        Platform::SecretStore& keychain;
        QNetworkAccessManager& network;
        TerminalSessions& terminals;
        const Machines& machines = Machines::none();
    };
    // A daemon the relay sync visits, with the name its machine is registered under.
    struct RelayTarget {
        QString name;
        std::shared_ptr<TerminalDaemon> daemon;
    };

    static inline const QString serverKey = QStringLiteral("accountServer");
    static inline const QString snapshotKey = QStringLiteral("accountSnapshot");
    // Where development builds look for a back end by default.
    static inline const QString developmentServer = QStringLiteral("http://localhost:8787");

    // The saved session comes from the keychain later, unless the keychain has it at hand.
    AccountModel(const AppInfo& info, Sources sources, QObject* parent = nullptr);
    // Spaces and tabs taken from both ends, line breaks kept: how codes and addresses are typed.
    static QString trimmingSpaces(const QString& text);

    const State& state() const { return state_; }
    const std::optional<Account::Record>& account() const { return account_; }
    const QList<Account::Device>& devices() const { return devices_; }
    bool isBusy() const { return busy_ > 0; }
    const std::optional<QString>& error() const { return error_; }
    void setError(const std::optional<QString>& error);
    const QStringList& signInMethods() const { return signInMethods_; }
    void setSignInMethods(const QStringList& methods);
    const QString& server() const { return server_; }
    // Kept as typed; written through to the defaults on every assignment.
    void setServer(const QString& server);
    const QString& urlScheme() const { return urlScheme_; }
    bool hasSession() const { return token_.has_value(); }
    // Until the keychain has answered for the saved session; `restored` follows.
    bool isRestoring() const { return restoring_; }

    // A client of the server as typed, trimmed; none unless it is an http or https address.
    // A token never goes over plain http to another computer but in development builds.
    std::optional<AccountClient> client() const;
    void forgetSession();

    // The operations. Each runs to its end even when nobody awaits it.
    QFuture<void> sendCode(QString email);
    QFuture<void> signIn(QString email, QString code);
    QFuture<void> completeSignIn(QUrl callback);
    QFuture<void> refresh();
    QFuture<void> reloadAccount();
    QFuture<void> removeDevice(QString id);
    // Removes a device a daemon reported and the user denied, only when the account lists
    // that id with that key: a daemon's report never names what leaves the account.
    QFuture<void> removeDeniedDevice(QString id, QString publicKey);
    QFuture<void> signOut();
    QFuture<void> deleteAccount();
    QFuture<std::expected<QString, VoiceRecordingError>> transcribe(QByteArray wav);

    // The relay of every daemon reached: registered and configured while signed in,
    // turned off at the end of the session.
    QList<RelayTarget> relayTargets() const;

signals:
    void changed();
    void stateChanged();
    void devicesChanged();
    void restored();

private:
    Platform::Task<> sendCodeTask(QString email);
    Platform::Task<> signInTask(QString email, QString code);
    Platform::Task<> completeSignInTask(QUrl callback);
    Platform::Task<> refreshTask();
    Platform::Task<> reloadAccountTask();
    Platform::Task<> removeDeviceTask(QString id);
    Platform::Task<> removeDeniedDeviceTask(QString id, QString publicKey);
    Platform::Task<> signOutTask();
    Platform::Task<> deleteAccountTask();
    Platform::Task<std::expected<QString, VoiceRecordingError>> transcribeTask(QByteArray wav);
    Platform::Task<AccountClient::Result<void>> syncRelayTask(AccountClient client, QString token);
    Platform::Task<> disableRelaysTask();
    using Body = std::function<QFuture<AccountClient::Result<void>>()>;
    // Busy while any operation runs; a failure becomes the error text.
    Platform::Task<bool> perform(Body body);
    // The steps of the operations, each from its own arguments.
    Platform::Task<AccountClient::Result<void>> signInWith(AccountClient client,
                                                           QFuture<AccountClient::Result<QString>> signingIn);
    Platform::Task<AccountClient::Result<void>> refreshed(AccountClient client, QString token);
    Platform::Task<AccountClient::Result<void>> loadAccount(AccountClient client, QString token);
    Platform::Task<AccountClient::Result<void>> loadDevices(AccountClient client, QString token);
    Platform::Task<AccountClient::Result<void>> removal(AccountClient client, QString token, QString id);
    void setState(const State& state);
    void setAccount(const std::optional<Account::Record>& account);
    void setDevices(const QList<Account::Device>& devices);
    void setBusy(int busy);
    void restore();
    void restoreFrom(const Platform::SecretStore::Read& item);

    Platform::UserDefaults& defaults_;
    Platform::SecretStore& keychain_;
    QNetworkAccessManager& network_;
    TerminalSessions& terminals_;
    const Machines& machines_;
    AppEnvironment environment_;

    State state_ = State::signedOut();
    std::optional<Account::Record> account_;
    QList<Account::Device> devices_;
    int busy_ = 0;
    std::optional<QString> error_;
    QStringList signInMethods_;
    QString server_;
    QString keychainService_;
    QString urlScheme_;
    std::optional<QString> token_;
    bool restoring_ = false;
    int sessionChanges_ = 0;  // sign-ins and forgotten sessions: a later one outweighs the saved session
};
