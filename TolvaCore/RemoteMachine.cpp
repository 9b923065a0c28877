/*
 * Splits, checks, shows and stores the settings with which ssh reaches a machine. Text typed as an
 * address goes through parseDestination, which only splits it; invalidField does the checking, and
 * isValid follows from it. The two JSON conversions handle one record, and MachinesFileFormat
 * applies them to the whole list under a version number.
 */
#include "TolvaCore/RemoteMachine.h"

#include "TolvaCore/TypedText.h"

namespace {

// Letters, digits and the punctuation of host names, addresses and user names; nothing a
// shell would read as more than a word, no blank and no control character.
bool isWordCharacter(QChar c) { return c.isLetterOrNumber() || QStringView(u"._-:@,%+").contains(c); }

// Not empty and no leading "-" (ssh would read an option).
bool isSafeWord(const QString& text) {
    // Letters and digits of any script pass, so "fe80::1%eth0" is accepted, while "[::1]" fails on
    // its bracket.
    return !text.isEmpty() && !text.startsWith(u'-') && std::all_of(text.begin(), text.end(), isWordCharacter);
}

}  // namespace

QString RemoteMachine::displayAddress() const {
    QString address = host;
    // An empty user counts as none here, though invalidField refuses one. User "ann", host "box"
    // and port 2222 give "ann@box:2222".
    if (user && !user->isEmpty()) address = *user + u'@' + address;
    if (port) address += u':' + QString::number(*port);
    return address;
}

bool RemoteMachine::isValidHost(const QString& host) { return isSafeWord(host); }

bool RemoteMachine::isValid() const { return !invalidField(); }

// An absent optional passes, but a user or jump host that is present and empty is reported.
std::optional<RemoteMachine::Field> RemoteMachine::invalidField() const {
    if (!isValidHost(host)) return Field::host;
    if (user && !isSafeWord(*user)) return Field::user;
    if (port && (*port < 1 || *port > 65535)) return Field::port;
    if (jumpHost && !isSafeWord(*jumpHost)) return Field::jumpHost;
    return std::nullopt;
}

RemoteMachine::Destination RemoteMachine::parseDestination(const QString& typed) {
    QString text = TypedText::trimmed(typed);
    if (text.toLower().startsWith(QLatin1String("ssh://"))) text = text.mid(6);
    if (text.endsWith(u'/')) text.chop(1);

    Destination destination;
    QString rest = text;
    // The last "@" splits, so "a@b@box" gives user "a@b" and host "box".
    if (const qsizetype at = text.lastIndexOf(u'@'); at >= 0) {
        destination.user = text.left(at);
        rest = text.mid(at + 1);
    }
    // "[::1]:2222" has its "]" at 4, so the host is the 3 characters "::1" and the port 2222.
    if (const qsizetype close = rest.indexOf(u']'); rest.startsWith(u'[') && close >= 0) {
        destination.host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (after.startsWith(u':')) destination.port = TypedText::decimal(after.mid(1));
    } else if (rest.count(u':') == 1) {
        // A single colon marks a port; more mean a bare IPv6 address, kept whole as the host. In
        // "box:abc" no number follows, so the host stays "box:abc".
        const qsizetype colon = rest.indexOf(u':');
        destination.port = TypedText::decimal(rest.mid(colon + 1));
        destination.host = destination.port ? rest.left(colon) : rest;
    } else {
        destination.host = rest;
    }
    if (destination.user && destination.user->isEmpty()) destination.user.reset();
    return destination;
}

size_t qHash(const RemoteMachine& m, size_t seed) {
    // Presence is hashed beside the value, because an absent user and an empty one compare
    // unequal.
    seed = qHashMulti(seed, m.id, m.name, m.host, m.user.has_value(), m.user.value_or(QString()));
    seed = qHashMulti(seed, m.port.has_value(), m.port.value_or(0), m.identityFile.has_value(),
                      m.identityFile.value_or(QString()));
    return qHashMulti(seed, m.jumpHost.has_value(), m.jumpHost.value_or(QString()), m.addedAt);
}

void to_json(nlohmann::json& json, const RemoteMachine& machine) {
    json = nlohmann::json{
        {"id", machine.id}, {"name", machine.name}, {"host", machine.host}, {"addedAt", machine.addedAt}};
    JsonCoding::setOptional(json, "user", machine.user);
    JsonCoding::setOptional(json, "port", machine.port);
    JsonCoding::setOptional(json, "identityFile", machine.identityFile);
    JsonCoding::setOptional(json, "jumpHost", machine.jumpHost);
}

void from_json(const nlohmann::json& json, RemoteMachine& machine) {
    using namespace JsonCoding;
    expectObject(json, "a machine");
    // Values reach the fields by position, so reordering user, identityFile and jumpHost in the
    // struct would swap stored data silently. The target is assigned only after every read has
    // succeeded.
    machine = RemoteMachine{required<QUuid>(json, "id"),         required<QString>(json, "name"),
                            required<QString>(json, "host"),     optional<QString>(json, "user"),
                            optional<qint64>(json, "port"),      optional<QString>(json, "identityFile"),
                            optional<QString>(json, "jumpHost"), required<QDateTime>(json, "addedAt")};
}

size_t qHash(const RemoteConnectionState& state, size_t seed) {
    return qHashMulti(seed, int(state.state), state.message);
}

std::optional<RemotePathKind> remotePathKind(const QString& rawWord) {
    // Asks rawValue for the words, so they stand in one place; a new kind must join this list to
    // be readable.
    for (const RemotePathKind kind : {RemotePathKind::directory, RemotePathKind::file, RemotePathKind::missing})
        if (rawValue(kind) == rawWord) return kind;
    return std::nullopt;
}

QString rawValue(RemotePathKind kind) {
    switch (kind) {
    case RemotePathKind::directory: return QStringLiteral("dir");
    case RemotePathKind::file: return QStringLiteral("file");
    case RemotePathKind::missing: return QStringLiteral("missing");
    }
    return {};
}

StoreResult<QList<RemoteMachine>> MachinesFileFormat::decode(const JsonStoreFile::Document& document) {
    // Checked before the content: a version 2 file gives an error carrying 2, and "machines" is
    // not looked at.
    if (document.version != currentVersion) return std::unexpected(ProjectStoreError{document.version});
    return JsonStoreFile::decoding(
        [&] { return JsonCoding::required<QList<RemoteMachine>>(document.json, "machines"); });
}

nlohmann::json MachinesFileFormat::encode(const QList<RemoteMachine>& machines) {
    return nlohmann::json{{"version", currentVersion}, {"machines", machines}};
}
