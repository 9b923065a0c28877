#pragma once

#include "TolvaCore/Json/JsonCoding.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// The values that travel between the application and the account back end, their JSON
// forms (members under their own names; unknown keys ignored; an optional member absent or
// null reads as none and is not written), and the errors of its requests.
namespace Account {

struct Me {
    QString id;
    QString email;
    QString name;
    friend bool operator==(const Me&, const Me&) = default;
};

struct Record {
    Me user;
    friend bool operator==(const Record&, const Record&) = default;
};

struct Machine {
    QString id;
    QString name;
    QString publicKey;
    QStringList addresses;
    std::optional<quint16> port;
    bool online;
    friend bool operator==(const Machine&, const Machine&) = default;
};

struct RegisteredMachine {
    Machine machine;
    QString token;  // the relay credential, for the machine's daemon only
};

struct NotificationSettings {
    bool enabled;
    bool needsInput;
    bool finished;
    bool failed;
    QStringList mutedMachines;
    bool showDetails;
    friend bool operator==(const NotificationSettings&, const NotificationSettings&) = default;
};

struct Device {
    QString id;
    QString name;
    QString platform;
    QString publicKey;
    bool hasPush;
    NotificationSettings settings;
    friend bool operator==(const Device&, const Device&) = default;
};

struct DeviceRegistration {
    QString name;
    QString publicKey;
    QString platform;
    std::optional<QString> apnsToken;
    std::optional<QString> apnsEnvironment;
    std::optional<QString> apnsTopic;

    DeviceRegistration(QString name, QString publicKey, QString platform = QStringLiteral("ios"))
        : name(std::move(name)), publicKey(std::move(publicKey)), platform(std::move(platform)) {}
};

struct Transcription {
    QString text;
    std::optional<QString> language;
    qint64 seconds;
    friend bool operator==(const Transcription&, const Transcription&) = default;
};

enum class SignInProvider { google, github };
inline constexpr SignInProvider signInProviders[] = {SignInProvider::google, SignInProvider::github};
QString rawValue(SignInProvider provider);

// Why a web sign-in's callback carried no code.
struct SocialSignInError {
    enum class Kind { failed, denied, unavailable };
    Kind kind;
    QString reason;  // for `failed`: the callback's error word, or "no_code"
    friend bool operator==(const SocialSignInError&, const SocialSignInError&) = default;
};

// The error of every back-end request. It carries no text for users: its callers word it.
struct Error {
    enum class Kind { server, network, unauthorized };
    Kind kind;
    int status;       // `server`: the answer's HTTP status
    QString message;  // `server`: the back end's message; `network`: what failed

    static Error server(int status, QString message) { return {Kind::server, status, std::move(message)}; }
    static Error network(QString description) { return {Kind::network, 0, std::move(description)}; }
    static Error unauthorized() { return {Kind::unauthorized, 0, {}}; }
    friend bool operator==(const Error&, const Error&) = default;
};

// A request's failure: the back end's error, or an answer that did not decode.
using Failure = std::variant<Error, DecodingError>;

void from_json(const nlohmann::json& in, Me& me);
void to_json(nlohmann::json& out, const Me& me);
void from_json(const nlohmann::json& in, Record& account);
void to_json(nlohmann::json& out, const Record& account);
void from_json(const nlohmann::json& in, Machine& machine);
void to_json(nlohmann::json& out, const Machine& machine);
void from_json(const nlohmann::json& in, RegisteredMachine& registered);
void from_json(const nlohmann::json& in, NotificationSettings& settings);
void to_json(nlohmann::json& out, const NotificationSettings& settings);
void from_json(const nlohmann::json& in, Device& device);
void to_json(nlohmann::json& out, const Device& device);
void to_json(nlohmann::json& out, const DeviceRegistration& registration);
void from_json(const nlohmann::json& in, Transcription& transcription);
void to_json(nlohmann::json& out, const Transcription& transcription);

}  // namespace Account
