/*
 * Keeps one account session in step between memory, the keychain, the defaults and the server.
 * Each public operation launches its Task twin, which first asks client() for a usable server.
 * Apart from signing out and transcribing, the operations run their requests through perform,
 * which counts them as busy and turns a failure into the error text. Results reach the views
 * through setters that emit only when a value differs, so a view can listen to changed alone.
 * sessionChanges_ counts sign-ins and forgotten sessions, which keeps a slow keychain read from
 * overwriting a newer session.
 */
#include "Tolva/Account/AccountModel.h"

#include <QHostAddress>

#include <algorithm>

namespace {

const QString enterServerFirst = QStringLiteral("Enter the server address first.");
const QString unreachable = QStringLiteral("Couldn't reach the server.");
const QString sessionExpired = QStringLiteral("Your session has expired. Sign in again.");

// The three keys must match those savedSession reads, or a saved session can't be restored at the
// next launch.
QByteArray savedJson(const AccountModel::Saved& saved) {
    const nlohmann::json json{{"server", saved.server}, {"token", saved.token}, {"email", saved.email}};
    return QByteArray::fromStdString(json.dump());
}

// Reads what savedJson wrote. Data that doesn't parse, isn't an object or lacks a usable field
// gives no session at all, never a partly filled one.
std::optional<AccountModel::Saved> savedSession(const QByteArray& data) {
    const auto json = JsonCoding::parse(data);
    if (!json || !json->is_object()) return std::nullopt;
    try {
        return AccountModel::Saved{JsonCoding::required<QString>(*json, "server"),
                                   JsonCoding::required<QString>(*json, "token"),
                                   JsonCoding::required<QString>(*json, "email")};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool isLoopback(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

}  // namespace

// The instance is made at the first call and lives until the program ends, so the reference that
// Sources takes as its default stays valid for the model's life.
const AccountModel::Machines& AccountModel::Machines::none() {
    static const Machines nothing;
    return nothing;
}

AccountModel::AccountModel(const AppInfo& info, Sources sources, QObject* parent)
    : QObject(parent), defaults_(sources.defaults), keychain_(sources.keychain), network_(sources.network),
      terminals_(sources.terminals), machines_(sources.machines), environment_(info.environment),
      keychainService_(info.bundleID + QStringLiteral(".account")), urlScheme_(info.urlScheme()) {
    // A stored string wins even when it is empty: a development build whose address was cleared
    // starts without a server, and developmentServer applies only while no string has been stored.
    const QVariant stored = defaults_.value(serverKey);
    server_ = stored.typeId() == QMetaType::QString
                  ? stored.toString()
                  : (environment_ == AppEnvironment::dev ? developmentServer : QString());
    restore();
}

// Runs from the constructor. An item that is at hand is taken at once, without the restored
// signal, as nobody can be connected yet; otherwise isRestoring() holds until the answer comes.
void AccountModel::restore() {
    const QFuture<Platform::SecretStore::Read> item = keychain_.read(keychainService_);
    if (item.isFinished()) {
        restoreFrom(item.result());
        return;
    }
    restoring_ = true;
    // The capture keeps the count as it was when the read began. If a sign-in finishes first, the
    // count goes from 0 to 1, the two differ and the older saved session is dropped; restored is
    // emitted either way, so nobody waits in vain.
    Platform::whenFinished(item, this, [this, changes = sessionChanges_](const Platform::SecretStore::Read& read) {
        restoring_ = false;
        if (changes == sessionChanges_) restoreFrom(read);
        emit restored();
    });
}

// Brings back the session without asking the server. An item that is missing or unreadable leaves
// the model signed out.
void AccountModel::restoreFrom(const Platform::SecretStore::Read& item) {
    if (item.status != Platform::SecretStore::Status::found) return;
    const auto saved = savedSession(item.data);
    if (!saved) return;
    // The token and server are set before the state, so a slot on stateChanged already finds
    // hasSession() true and the right address.
    token_ = saved->token;
    setServer(saved->server);
    setState(State::signedInAs(saved->email));
    // The last account record stands in until the server answers. One that can't be decoded
    // becomes none, and setAccount then removes it from the defaults.
    const QByteArray snapshot = defaults_.value(snapshotKey).toByteArray();
    const auto json = JsonCoding::parse(snapshot);
    std::optional<Account::Record> account;
    if (json) {
        if (auto decoded = JsonCoding::decode<Account::Record>(*json)) account = *decoded;
    }
    setAccount(account);
}

void AccountModel::setError(const std::optional<QString>& error) {
    if (error == error_) return;
    error_ = error;
    emit changed();
}

void AccountModel::setSignInMethods(const QStringList& methods) {
    if (methods == signInMethods_) return;
    signInMethods_ = methods;
    emit changed();
}

void AccountModel::setServer(const QString& server) {
    // Written before the comparison, because server_ may hold the development default, which the
    // defaults don't contain yet.
    defaults_.setValue(serverKey, server);
    if (server == server_) return;
    server_ = server;
    emit changed();
}

void AccountModel::setState(const State& state) {
    if (state == state_) return;
    state_ = state;
    emit stateChanged();
    emit changed();
}

// The snapshot is written or removed before the comparison, so the defaults are brought in line
// even when the record in memory doesn't change, as with a damaged snapshot while account_ is
// still empty.
void AccountModel::setAccount(const std::optional<Account::Record>& account) {
    if (account)
        defaults_.setValue(snapshotKey, QByteArray::fromStdString(nlohmann::json(*account).dump()));
    else
        defaults_.remove(snapshotKey);
    if (account == account_) return;
    account_ = account;
    emit changed();
}

void AccountModel::setDevices(const QList<Account::Device>& devices) {
    if (devices == devices_) return;
    devices_ = devices;
    emit devicesChanged();
    emit changed();
}

void AccountModel::setBusy(int busy) {
    const bool was = isBusy();
    busy_ = busy;
    // Only the step between idle and busy is announced: going 0 to 1 emits, 1 to 2 and back to 1
    // doesn't, and 1 to 0 emits again.
    if (was != isBusy()) emit changed();
}

std::optional<AccountClient> AccountModel::client() const {
    const QUrl url(server_.trimmed(), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme();
    // An address typed without a scheme ends here: in "localhost:8787" the part before the colon
    // is read as the scheme.
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return std::nullopt;
    if (url.host().isEmpty()) return std::nullopt;
    // The bearer token would cross the network in the clear.
    if (scheme == QLatin1String("http") && environment_ != AppEnvironment::dev && !isLoopback(url.host()))
        return std::nullopt;
    return AccountClient(url, network_);
}

// Ends the session on this computer only; telling the server and the daemons is up to the caller.
// The error text is left alone, so perform can explain why the session ended.
void AccountModel::forgetSession() {
    ++sessionChanges_;
    keychain_.remove(keychainService_);
    // The token goes first and the state last: slots that run in between find no session to use,
    // and stateChanged fires once the devices and the account are already gone.
    token_.reset();
    setDevices({});
    setAccount(std::nullopt);
    setState(State::signedOut());
}

// Operations await perform's result as a named value: g++ 12 destroys the temporaries of an
// awaited call's arguments twice.
Platform::Task<bool> AccountModel::perform(Body body) {
    // A count and not a flag, as operations may overlap; each raise here is matched by the one
    // lowering at the end, whatever the result.
    setBusy(busy_ + 1);
    setError(std::nullopt);
    const auto result = co_await Platform::awaitedOrDropped(body());
    if (!result) {
        // A server error shows the server's own message. Unauthorized means the token is no longer
        // accepted, so the session is forgotten as well. Everything else, including errors of
        // another type, counts as the server being out of reach.
        const auto* error = std::get_if<Account::Error>(&result.error());
        if (error && error->kind == Account::Error::Kind::server) {
            setError(error->message);
        } else if (error && error->kind == Account::Error::Kind::unauthorized) {
            setError(sessionExpired);
            forgetSession();
        } else {
            setError(unreachable);
        }
    }
    setBusy(busy_ - 1);
    co_return result.has_value();
}

QString AccountModel::trimmingSpaces(const QString& text) {
    // Two indexes close in from the ends, so " 12 34\t" gives "12 34" with the inner space kept;
    // text of blanks alone makes them meet and gives an empty string.
    qsizetype begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.mid(begin, end - begin);
}

QFuture<void> AccountModel::sendCode(QString email) { return Platform::launch(this, sendCodeTask(email)); }

Platform::Task<> AccountModel::sendCodeTask(QString email) {
    const auto client = this->client();
    if (!client) {
        setError(enterServerFirst);
        co_return;
    }
    auto performing = perform([client = *client, email] { return client.sendCode(email); });
    co_await performing;
}

QFuture<void> AccountModel::signIn(QString email, QString code) {
    return Platform::launch(this, signInTask(email, code));
}

Platform::Task<> AccountModel::signInTask(QString email, QString code) {
    const auto client = this->client();
    if (!client) co_return;
    // The request starts inside the body, which perform calls once it has raised the busy count
    // and cleared the old error. The client is copied in, so an address edited meanwhile doesn't
    // redirect the steps.
    auto performing = perform([this, client = *client, email, code] {
        return Platform::launch(this, signInWith(client, client.signIn(email, trimmingSpaces(code))));
    });
    co_await performing;
}

QFuture<void> AccountModel::completeSignIn(QUrl callback) {
    return Platform::launch(this, completeSignInTask(callback));
}

Platform::Task<> AccountModel::completeSignInTask(QUrl callback) {
    const auto client = this->client();
    if (!client) co_return;
    // A callback without a code never reaches perform, so its error text is set here and no
    // request is sent.
    const auto code = AccountClient::signInCode(callback);
    if (!code) {
        using Kind = Account::SocialSignInError::Kind;
        switch (code.error().kind) {
        case Kind::denied: setError(QStringLiteral("Sign-in was canceled.")); break;
        case Kind::unavailable: setError(QStringLiteral("This sign-in method isn't available on this server.")); break;
        case Kind::failed: setError(QStringLiteral("Couldn't sign in. Try again, or use your email.")); break;
        }
        co_return;
    }
    auto performing = perform([this, client = *client, code = *code] {
        return Platform::launch(this, signInWith(client, client.verifyOneTimeToken(code)));
    });
    co_await performing;
}

// Shared by both ways to sign in: waits for the token, then asks the server whose it is. Nothing
// is kept until both have succeeded, so a failure up to there leaves the earlier state untouched.
Platform::Task<AccountClient::Result<void>>
AccountModel::signInWith(AccountClient client, QFuture<AccountClient::Result<QString>> signingIn) {
    const auto token = co_await Platform::awaitedOrDropped(signingIn);
    if (!token) co_return std::unexpected(token.error());
    const auto me = co_await Platform::awaitedOrDropped(client.me(*token));
    if (!me) co_return std::unexpected(me.error());
    token_ = *token;
    ++sessionChanges_;
    keychain_.save(savedJson({server_, *token, me->email}), keychainService_);
    setState(State::signedInAs(me->email));
    // The user is signed in by now. A failure in this step shows as an error but doesn't undo the
    // sign-in, unless it is unauthorized and perform forgets the session.
    co_return co_await refreshed(client, *token);
}

// Loads the account, then syncs the relays, then loads the devices. The first failure stops the
// rest, and what was set before it stays.
Platform::Task<AccountClient::Result<void>> AccountModel::refreshed(AccountClient client, QString token) {
    const auto account = co_await Platform::awaitedOrDropped(client.account(token));
    if (!account) co_return std::unexpected(account.error());
    setAccount(*account);
    const auto synced = co_await syncRelayTask(client, token);
    if (!synced) co_return synced;
    co_return co_await loadDevices(client, token);
}

Platform::Task<AccountClient::Result<void>> AccountModel::loadDevices(AccountClient client, QString token) {
    const auto devices = co_await Platform::awaitedOrDropped(client.devices(token));
    if (!devices) co_return std::unexpected(devices.error());
    setDevices(*devices);
    co_return {};
}

Platform::Task<AccountClient::Result<void>> AccountModel::loadAccount(AccountClient client, QString token) {
    const auto account = co_await Platform::awaitedOrDropped(client.account(token));
    if (!account) co_return std::unexpected(account.error());
    setAccount(*account);
    co_return {};
}

// After the deletion the list is fetched again rather than edited here, so it shows what the
// server holds.
Platform::Task<AccountClient::Result<void>> AccountModel::removal(AccountClient client, QString token, QString id) {
    const auto removed = co_await Platform::awaitedOrDropped(client.deleteDevice(id, token));
    if (!removed) co_return removed;
    co_return co_await loadDevices(client, token);
}

QFuture<void> AccountModel::refresh() { return Platform::launch(this, refreshTask()); }

Platform::Task<> AccountModel::refreshTask() {
    const auto client = this->client();
    if (!client || !token_) co_return;
    auto performing =
        perform([this, client = *client, token = *token_] { return Platform::launch(this, refreshed(client, token)); });
    co_await performing;
}

QFuture<void> AccountModel::reloadAccount() { return Platform::launch(this, reloadAccountTask()); }

Platform::Task<> AccountModel::reloadAccountTask() {
    const auto client = this->client();
    if (!client || !token_) co_return;
    auto performing = perform(
        [this, client = *client, token = *token_] { return Platform::launch(this, loadAccount(client, token)); });
    co_await performing;
}

QFuture<void> AccountModel::removeDevice(QString id) { return Platform::launch(this, removeDeviceTask(id)); }

Platform::Task<> AccountModel::removeDeviceTask(QString id) {
    const auto client = this->client();
    if (!client || !token_) co_return;
    auto performing = perform(
        [this, client = *client, token = *token_, id] { return Platform::launch(this, removal(client, token, id)); });
    co_await performing;
}

QFuture<void> AccountModel::removeDeniedDevice(QString id, QString publicKey) {
    return Platform::launch(this, removeDeniedDeviceTask(id, publicKey));
}

Platform::Task<> AccountModel::removeDeniedDeviceTask(QString id, QString publicKey) {
    const auto client = this->client();
    if (!client || !token_) co_return;
    // Without a list there is nothing to check the report against, so it is loaded first. If that
    // fails, the list stays empty and nothing is removed.
    if (devices_.isEmpty()) {
        auto performing = perform(
            [this, client = *client, token = *token_] { return Platform::launch(this, loadDevices(client, token)); });
        co_await performing;
    }
    // Both must match: a reported id that the account lists under a different key is left alone.
    const bool listed = std::any_of(devices_.cbegin(), devices_.cend(), [&](const Account::Device& device) {
        return device.id == id && device.publicKey == publicKey;
    });
    if (listed) co_await removeDeviceTask(id);
}

QFuture<void> AccountModel::signOut() { return Platform::launch(this, signOutTask()); }

// The server is asked while the token still exists, but its answer is ignored: signing out also
// works offline or without a usable address.
Platform::Task<> AccountModel::signOutTask() {
    const auto client = this->client();
    if (client && token_) co_await Platform::awaitedOrDropped(client->signOut(*token_));
    co_await disableRelaysTask();
    forgetSession();
}

QFuture<void> AccountModel::deleteAccount() { return Platform::launch(this, deleteAccountTask()); }

Platform::Task<> AccountModel::deleteAccountTask() {
    const auto client = this->client();
    if (!client || !token_) co_return;
    auto deleting = perform([client = *client, token = *token_] { return client.deleteAccount(token); });
    const bool deleted = co_await deleting;
    // Unlike signing out, a failure stops here with the relays still on, since the account may
    // still exist.
    if (!deleted) co_return;
    co_await disableRelaysTask();
    forgetSession();
}

QFuture<std::expected<QString, VoiceRecordingError>> AccountModel::transcribe(QByteArray wav) {
    return Platform::launch(this, transcribeTask(wav));
}

// Goes around perform: the caller gets the failure as a value, and neither the busy count nor the
// error text changes. An unauthorized answer doesn't end the session here.
Platform::Task<std::expected<QString, VoiceRecordingError>> AccountModel::transcribeTask(QByteArray wav) {
    const auto client = this->client();
    if (!client || !token_) co_return std::unexpected(VoiceRecordingError::signInRequired);
    const auto transcription =
        co_await Platform::awaitedOrDropped(client->transcribe(wav, std::nullopt, std::nullopt, *token_));
    if (transcription) co_return transcription->text;
    if (const auto* error = std::get_if<Account::Error>(&transcription.error()))
        co_return std::unexpected(voiceRecordingError(*error));
    co_return std::unexpected(VoiceRecordingError::failed);
}
