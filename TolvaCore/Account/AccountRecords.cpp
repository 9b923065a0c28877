/*
 * Converts the account back end's records between JSON and plain structs through from_json and
 * to_json overloads, which nlohmann::json finds by argument-dependent lookup. A reader first
 * checks that it was given an object, then builds the complete struct and assigns it in one step,
 * so a member that throws leaves the target as it was. Nested records go through the same
 * overloads: an account reads its user, a device its settings. Writers build the object first and
 * add optional members afterwards.
 */
#include "TolvaCore/Account/AccountRecords.h"

using JsonCoding::optional;
using JsonCoding::required;

namespace Account {

// Everything but google yields "github", so a provider added to the enum needs a branch of its own
// here.
QString rawValue(SignInProvider provider) {
    return provider == SignInProvider::google ? QStringLiteral("google") : QStringLiteral("github");
}

namespace {
// The key must be present, since at() throws when it is missing; an empty array gives an empty
// list.
QStringList texts(const nlohmann::json& object, const char* key) {
    QStringList list;
    const nlohmann::json& array = object.at(key);
    // Iterating a scalar in nlohmann::json visits the scalar itself once, so without this check
    // "x" would read as a list of one, and null as an empty list.
    if (!array.is_array()) throw JsonCoding::Failure(std::string("member \"") + key + "\" is not a list");
    for (const nlohmann::json& item : array) list << item.get<QString>();
    return list;
}
}  // namespace

void from_json(const nlohmann::json& in, Me& me) {
    JsonCoding::expectObject(in, "user");
    me = {required<QString>(in, "id"), required<QString>(in, "email"), required<QString>(in, "name")};
}

void to_json(nlohmann::json& out, const Me& me) { out = {{"id", me.id}, {"email", me.email}, {"name", me.name}}; }

void from_json(const nlohmann::json& in, Record& account) {
    JsonCoding::expectObject(in, "account");
    account = {required<Me>(in, "user")};
}

// The outer braces hold one pair. A list whose items are all two-element arrays starting with a
// string becomes an object, so this gives {"user": {...}}.
void to_json(nlohmann::json& out, const Record& account) { out = {{"user", account.user}}; }

void from_json(const nlohmann::json& in, Machine& machine) {
    JsonCoding::expectObject(in, "machine");
    // Values are matched to members by position, so their order must follow the struct's
    // declaration. The first three are all strings: swapping two would still compile and silently
    // exchange them.
    machine = {required<QString>(in, "id"), required<QString>(in, "name"), required<QString>(in, "publicKey"),
               texts(in, "addresses"),      optional<quint16>(in, "port"), required<bool>(in, "online")};
}

void to_json(nlohmann::json& out, const Machine& machine) {
    out = {{"id", machine.id},
           {"name", machine.name},
           {"publicKey", machine.publicKey},
           {"addresses", nlohmann::json(machine.addresses)},
           {"online", machine.online}};
    // This must follow the assignment above, which replaces whatever `out` held.
    JsonCoding::setOptional(out, "port", machine.port);
}

// There is no to_json counterpart, so the credential is read from an answer but not written back
// here.
void from_json(const nlohmann::json& in, RegisteredMachine& registered) {
    JsonCoding::expectObject(in, "registration");
    registered = {required<Machine>(in, "machine"), required<QString>(in, "token")};
}

void from_json(const nlohmann::json& in, NotificationSettings& settings) {
    JsonCoding::expectObject(in, "settings");
    // Exchanging two of these flags, say "finished" and "failed", would compile and swap the
    // user's choices.
    settings = {required<bool>(in, "enabled"), required<bool>(in, "needsInput"), required<bool>(in, "finished"),
                required<bool>(in, "failed"),  texts(in, "mutedMachines"),       required<bool>(in, "showDetails")};
}

void to_json(nlohmann::json& out, const NotificationSettings& settings) {
    out = {{"enabled", settings.enabled},
           {"needsInput", settings.needsInput},
           {"finished", settings.finished},
           {"failed", settings.failed},
           {"mutedMachines", nlohmann::json(settings.mutedMachines)},
           {"showDetails", settings.showDetails}};
}

void from_json(const nlohmann::json& in, Device& device) {
    JsonCoding::expectObject(in, "device");
    device = {required<QString>(in, "id"),       required<QString>(in, "name"),
              required<QString>(in, "platform"), required<QString>(in, "publicKey"),
              required<bool>(in, "hasPush"),     required<NotificationSettings>(in, "settings")};
}

void to_json(nlohmann::json& out, const Device& device) {
    out = {{"id", device.id},
           {"name", device.name},
           {"platform", device.platform},
           {"publicKey", device.publicKey},
           {"hasPush", device.hasPush},
           {"settings", device.settings}};
}

// Members are written by key, so the struct's different order of platform and public key does not
// matter. Each push member is independent of the other two.
void to_json(nlohmann::json& out, const DeviceRegistration& registration) {
    out = {{"name", registration.name}, {"platform", registration.platform}, {"publicKey", registration.publicKey}};
    JsonCoding::setOptional(out, "apnsToken", registration.apnsToken);
    JsonCoding::setOptional(out, "apnsEnvironment", registration.apnsEnvironment);
    JsonCoding::setOptional(out, "apnsTopic", registration.apnsTopic);
}

void from_json(const nlohmann::json& in, Transcription& transcription) {
    JsonCoding::expectObject(in, "transcription");
    // The language comes second because the struct declares it there, although the writer adds it
    // last.
    transcription = {required<QString>(in, "text"), optional<QString>(in, "language"), required<qint64>(in, "seconds")};
}

void to_json(nlohmann::json& out, const Transcription& transcription) {
    out = {{"text", transcription.text}, {"seconds", transcription.seconds}};
    JsonCoding::setOptional(out, "language", transcription.language);
}

}  // namespace Account
