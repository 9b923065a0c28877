/*
 * Covers the remote machine record and the stores that keep lists of them. The record tests fix
 * which field values are accepted, which bad field is reported first, and how an address is shown
 * and parsed from typed text. The file store tests start from a path in a test folder, install
 * bytes there, and compare both the loaded result and the bytes left on disk. Parsing and display
 * do not validate: that is left to isValid and invalidField.
 */
#include "TolvaCore/RemoteMachine.h"

#include "TolvaCore/tests/Stores/StoreFileTesting.h"

namespace {

// The parameters put jumpHost before identityFile, but the record is filled by position with
// identityFile first, so keep the two orders apart when adding a field.
RemoteMachine machine(QString host, std::optional<QString> user = {}, std::optional<qint64> port = {},
                      std::optional<QString> jumpHost = {}, std::optional<QString> identityFile = {}) {
    return RemoteMachine{QUuid::createUuid(),
                         "m",
                         std::move(host),
                         std::move(user),
                         port,
                         std::move(identityFile),
                         std::move(jumpHost),
                         QDateTime::currentDateTimeUtc()};
}

class MachineStoreFile : public StoreFolder {
protected:
    // Must stay declared before the store, whose initializer reads it.
    QString path = file("machines.json");
    FileMachineStore store{path};
};

}  // namespace

TEST(RemoteMachine, Validity) {
    // An absent user, port or jump host is fine, but a present one must hold up: an empty user or
    // jump host fails, while an empty identity file passes. Ports run from 1 to 65535, so 0 and
    // 65536 fail. A leading dash is refused because ssh would take the value for an option;
    // spaces, control characters and shell characters are refused as well. IPv6 zones, non-ASCII
    // letters and comma-separated jump hosts pass.
    const struct {
        RemoteMachine machine;
        bool valid;
    } cases[] = {
        {machine("box"), true},
        {machine("box", "dev", 22, "jump", ""), true},
        {machine(""), false},
        {machine("-oProxyCommand=x"), false},
        {machine("a box"), false},
        {machine("a\tbox"), false},
        {machine("box\n"), false},
        {machine(QString::fromUtf8("box\u2028")), false},
        {machine("box", ""), false},
        {machine("box", "-l"), false},
        {machine("box", "d ev"), false},
        {machine("box", {}, {}, ""), false},
        {machine("box", {}, {}, "-J"), false},
        {machine("box", {}, 0), false},
        {machine("box", {}, 65536), false},
        {machine("box", {}, 1), true},
        {machine("box", {}, 65535), true},
        {machine("fe80::1%eth0", "dev.ops_1", {}, "dev@jump.example:2222,other"), true},
        {machine(QString::fromUtf8("b\u00fccher.example")), true},
        {machine("box;reboot"), false},
        {machine("$(id)"), false},
        {machine("box\x01"), false},
        {machine("box", "`id`"), false},
        {machine("box", "dev|x"), false},
        {machine("box", {}, {}, "jump'x"), false},
        {machine("box", {}, {}, "jump&x"), false},
        {machine("box", {}, {}, "j>x"), false},
        {machine("box", {}, {}, "j*"), false},
        {machine("box", {}, {}, "j\\x"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.machine.isValid(), c.valid) << c.machine.displayAddress().toStdString();
}

TEST(RemoteMachine, NamesTheFirstFieldSshMayNotTake) {
    using Field = RemoteMachine::Field;
    // Fields are checked in the order host, user, port, jump host. With user "a b" and port 0 both
    // bad, the answer is the user.
    const std::pair<RemoteMachine, std::optional<Field>> cases[] = {
        {machine("box", "dev", 22, "jump"), std::nullopt},
        {machine("-oProxyCommand=x", "-l"), Field::host},
        {machine("box", "a b", 0), Field::user},
        {machine("box", "dev", 0, "$(x)"), Field::port},
        {machine("box", "dev", 22, "j;x"), Field::jumpHost},
    };
    for (const auto& [m, field] : cases) EXPECT_EQ(m.invalidField(), field) << m.host.toStdString();
}

TEST(RemoteMachine, DisplayAddress) {
    EXPECT_EQ(machine("h", "u", 22).displayAddress(), "u@h:22");
    // An empty user is shown like an absent one, without a stray "@".
    EXPECT_EQ(machine("h", "", 22).displayAddress(), "h:22");
    EXPECT_EQ(machine("h").displayAddress(), "h");
}

TEST(RemoteMachine, ParsesTypedDestinations) {
    using D = RemoteMachine::Destination;
    // The user ends at the last "@", so "a@b@box" gives user "a@b". A port is split off only if it
    // reads as a number: "box:ssh" stays whole, and so does the twenty-digit one, which overflows
    // 64 bits. "box:-1" does give port -1, as the range is not checked here. Several colons
    // without brackets mean an IPv6 host, and anything but a numeric port after a closing bracket
    // is dropped.
    const std::pair<const char*, D> cases[] = {
        {"ssh://dev@box:2222/", D{"box", "dev", 2222}},
        {"SSH://Box", D{"Box", {}, {}}},
        {"a@b@box", D{"box", "a@b", {}}},
        {"[fe80::1]:22", D{"fe80::1", {}, 22}},
        {"[fe80::1]", D{"fe80::1", {}, {}}},
        {"[fe80::1]x", D{"fe80::1", {}, {}}},
        {"[fe80::1]:ssh", D{"fe80::1", {}, {}}},
        {"fe80::1", D{"fe80::1", {}, {}}},
        {"box:", D{"box:", {}, {}}},
        {"box:ssh", D{"box:ssh", {}, {}}},
        {"box:-1", D{"box", {}, -1}},
        {"box:99999999999999999999", D{"box:99999999999999999999", {}, {}}},
        {"@box", D{"box", {}, {}}},
        {"  dev@box \n", D{"box", "dev", {}}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(RemoteMachine::parseDestination(text), expected) << text;
}

TEST(RemoteMachine, SmallValueTypes) {
    EXPECT_EQ(remotePathKind("dir"), RemotePathKind::directory);
    EXPECT_EQ(remotePathKind("file"), RemotePathKind::file);
    EXPECT_EQ(remotePathKind("missing"), RemotePathKind::missing);
    // Words must match exactly, including case; others give no value rather than a default.
    EXPECT_EQ(remotePathKind("folder"), std::nullopt);
    EXPECT_EQ(remotePathKind("Dir"), std::nullopt);
    using State = RemoteConnectionState;
    EXPECT_TRUE((State{State::Case::connected, {}}.isConnected()));
    EXPECT_FALSE((State{State::Case::reconnecting, "lost"}.isConnected()));
    // The message takes part in equality, so two failures with different texts count as different
    // states.
    EXPECT_NE((State{State::Case::failed, "a"}), (State{State::Case::failed, "b"}));
    using Read = RemoteFileRead;
    // The bytes matter only for contents; two missing reads are equal whatever they carry.
    EXPECT_EQ((Read{Read::Case::missing, "x"}), (Read{Read::Case::missing, "y"}));
    EXPECT_NE((Read{Read::Case::contents, "x"}), (Read{Read::Case::contents, "y"}));
}

TEST_F(MachineStoreFile, RoundTripsTheFileByteForByte) {
    // A file that does not exist yet loads as an empty list, not as an error.
    EXPECT_EQ(store.load().result(), QList<RemoteMachine>{});
    install(path, testData("machines/machines.json"));
    const auto machines = store.load().result();
    ASSERT_TRUE(machines);
    ASSERT_EQ(machines->size(), 2);
    EXPECT_EQ(machines->at(0).displayAddress(), "dev@fe80::1:2222");
    EXPECT_EQ(machines->at(1).user, std::nullopt);
    // Removed first, so that the bytes compared below can only come from save.
    QFile::remove(path);
    ASSERT_TRUE(store.save(*machines).result());
    EXPECT_EQ(contents(path), testData("machines/machines.json"));
}

TEST_F(MachineStoreFile, OtherVersionsAndBadFilesFailWithoutTouchingTheFile) {
    // A version number other than 1 gives an error carrying that number, even for 0. A missing
    // version or list, a port given as text, a missing host or a fractional second is a decoding
    // error. One bad machine fails the whole load.
    const struct {
        const char* bytes;
        std::optional<qint64> unsupported;
    } cases[] = {
        {R"({"version": 2, "machines": []})", 2},
        {R"({"version": 0, "machines": []})", 0},
        {R"({"machines": []})", std::nullopt},
        {R"({"version": 1})", std::nullopt},
        {R"({"version": 1, "machines": [{"id": "F0000000-0000-4000-8000-000000000002", "name": "Pi", "host": "pi", "addedAt": "2024-04-02T10:00:00Z", "port": "22"}]})",
         std::nullopt},
        {R"({"version": 1, "machines": [{"id": "F0000000-0000-4000-8000-000000000002", "name": "Pi", "addedAt": "2024-04-02T10:00:00Z"}]})",
         std::nullopt},
        {R"({"version": 1, "machines": [{"id": "F0000000-0000-4000-8000-000000000002", "name": "Pi", "host": "pi", "addedAt": "2024-04-02T10:00:00.1Z"}]})",
         std::nullopt},
    };
    for (const auto& c : cases) {
        install(path, c.bytes);
        const auto machines = store.load().result();
        // Must stop the test here, since error() may only be read when there is no value.
        ASSERT_FALSE(machines) << c.bytes;
        if (c.unsupported)
            EXPECT_EQ(machines.error(), StoreError(ProjectStoreError{*c.unsupported})) << c.bytes;
        else
            EXPECT_TRUE(std::holds_alternative<DecodingError>(machines.error())) << c.bytes;
        // A failed load leaves the bytes alone, so data from another version is not lost.
        EXPECT_EQ(contents(path), c.bytes);
    }
}

TEST(InMemoryMachineStore, KeepsTheLastList) {
    InMemoryMachineStore store;
    EXPECT_EQ(store.load().result(), QList<RemoteMachine>{});
    const QList<RemoteMachine> machines{machine("box")};
    ASSERT_TRUE(store.save(machines).result());
    EXPECT_EQ(store.load().result(), machines);
}
