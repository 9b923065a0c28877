#pragma once

// What the account's tests share: a development build's identity, the saved session's item,
// and the account's surroundings (defaults, keychain, network, the stand-in back end) with
// the local daemon and two ssh machines' daemons played by the test.

#include "Platform/Desktop/SecretStore.h"
#include "Platform/UserDefaults.h"
#include "Terminal/tests/ScriptedRegistry.h"
#include "Tolva/Account/AccountModel.h"
#include "TolvaCore/tests/AccountBackEnd.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>

namespace AccountTesting {

inline const AppInfo development(QStringLiteral("org.tolva.Tolva.dev"), QStringLiteral("Tolva Dev"),
                                 QStringLiteral("1.0"), QStringLiteral("1"), AppEnvironment::dev, std::nullopt);

// The keychain item of a signed-in session.
inline QByteArray savedSession(const QString& server, const QString& token, const QString& email) {
    return QByteArray::fromStdString(nlohmann::json{{"server", server}, {"token", token}, {"email", email}}.dump());
}

// The account's surroundings, without daemons.
class Surroundings {
public:
    Surroundings() { AccountBackEnd::trustTestAuthority(); }
    void saveSession(const QString& token, const QString& email, const AppInfo& info = development) {
        keychain.save(savedSession(backEnd.address(), token, email), info.bundleID + ".account");
    }

    QTemporaryDir home;
    Platform::UserDefaults defaults{home.filePath("defaults.ini")};
    Platform::MemorySecretStore keychain;
    QNetworkAccessManager network;
    AccountBackEnd backEnd;
};

// With this computer's daemon and two ssh machines' daemons, connected with `features`.
class Daemons : public Surroundings {
public:
    // A's id sorts before B's.
    static inline const QUuid machineA = QUuid::fromString(QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    static inline const QUuid machineB = QUuid::fromString(QStringLiteral("A1A2A3A4-B1B2-C1C2-D1D2-D3D4D5D6D7D8"));

    void connect(const std::string& features) {
        local.connect(features);
        terminals.setRemoteDaemon(remoteA.handle, machineA);
        remoteA.connect(features);
        terminals.setRemoteDaemon(remoteB.handle, machineB);
        remoteB.connect(features);
    }
    std::unique_ptr<AccountModel> model(const AccountModel::Machines& machines = AccountModel::Machines::none()) {
        return std::make_unique<AccountModel>(development,
                                              AccountModel::Sources{defaults, keychain, network, terminals, machines});
    }

    Platform::FakeMainExecutor executor;
    terminal_test::ScriptedMachine local{executor};
    terminal_test::ScriptedMachine remoteA{executor, true};
    terminal_test::ScriptedMachine remoteB{executor, true};
    TerminalSessions terminals{local.handle, executor};
};

}  // namespace AccountTesting
