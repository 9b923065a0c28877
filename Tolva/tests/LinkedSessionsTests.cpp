/*
 * Checks the parts of linked sessions that need no connection: the derived row ids, the
 * placeholder section of a Mac without a client, and the way selection, document and chat flags
 * depend on each other. LinkedSessions reads its Macs from the LinkedMacs store it is built on, so
 * TwoMacs is created first and outlives it. A Mac's own project row takes its id from the machine
 * id used twice, which sets it apart from the rows of sessions.
 */
#include "Tolva/LinkedSessions.h"

#include "TolvaCore/Json/JsonCoding.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Dereferences the parse result directly, so the text has to be a valid UUID.
QUuid uuid(const char* text) { return *JsonCoding::parseUuid(QString::fromLatin1(text)); }

// Two linked Macs, neither reached: no clients.
struct TwoMacs {
    // Declared before macs, which takes its file paths from it. Members are destroyed in reverse
    // order, so the directory is still there while macs goes.
    QTemporaryDir support;
    // The last argument answers at once with an empty identity, so there is no key to open a link
    // with and both Macs stay without a client.
    LinkedMacs macs{support.filePath("linked-macs.json"), support.filePath("linked"), QStringLiteral("Mac"),
                    [] { return Platform::finished(std::optional<MachineLink::Identity>()); }};
    LinkedMac studio{uuid("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"),
                     "Studio",
                     {"10.0.0.1"},
                     47390,
                     "a2V5",
                     "D1",
                     QDateTime::currentDateTimeUtc()};
    LinkedMac laptop{uuid("00000000-0000-0000-0000-000000000001"),
                     "Laptop",
                     {"10.0.0.2"},
                     47390,
                     "b3RoZXI=",
                     "D2",
                     QDateTime::currentDateTimeUtc()};
    // The sections are expected in this order, studio before laptop.
    TwoMacs() { macs.setMacs({studio, laptop}); }
};

}  // namespace

TEST(LinkedSessions, DerivesTheSameRowIdsEverywhere) {
    const QUuid a = uuid("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    const QUuid b = uuid("00000000-0000-0000-0000-000000000001");
    // Fixed results pin the derivation, so a change in how the ids are hashed shows up here. The
    // order of the pair counts: {a, b} and {b, a} give different rows. Equal ids are valid input
    // too.
    const struct {
        QUuid first, second;
        const char* row;
    } cases[] = {
        {a, b, "3D0D7278-76FE-5EBB-8AC3-9C63B207DC23"},
        {b, a, "E7BBE67C-B09E-521B-8F4A-B5264DC53311"},
        {a, a, "A3F0A29D-0C36-5A4B-8B5D-41104FB6F0A6"},
    };
    for (const auto& c : cases) {
        const QUuid row = LinkedSessions::rowID(c.first, c.second);
        EXPECT_EQ(row, uuid(c.row));
        // Version 5 ids are computed from a name with SHA-1, so the same pair gives the same row
        // without anything being stored.
        EXPECT_EQ(row.version(), QUuid::Sha1 /* 5 */);
        EXPECT_EQ(row.variant(), QUuid::DCE);
    }
    EXPECT_EQ((WindowLinkedSessions::Target{a, b}.rowID()), LinkedSessions::rowID(a, b));
}

TEST(LinkedSessions, AMacWithoutItsClientShowsOnePlaceholderUnderItsHeading) {
    TwoMacs two;
    LinkedSessions linked(two.macs);
    const QList<SidebarSection> sections = linked.sections();
    ASSERT_EQ(sections.size(), 2);
    const struct {
        const LinkedMac& mac;
    } order[] = {{two.studio}, {two.laptop}};
    for (int i = 0; i < 2; ++i) {
        const SidebarSection& section = sections[i];
        const LinkedMac& mac = order[i].mac;
        EXPECT_EQ(section.project.id, LinkedSessions::rowID(mac.id, mac.id));
        EXPECT_EQ(section.project.name, "No Projects Yet");
        EXPECT_EQ(section.project.path, QString());
        EXPECT_EQ(section.project.machine, mac.id);
        EXPECT_TRUE(section.items.isEmpty());
        EXPECT_TRUE(section.isGuest);
        ASSERT_TRUE(section.heading);
        EXPECT_EQ(section.heading->name, mac.name);
        EXPECT_EQ(section.heading->machine, mac.id);
        EXPECT_TRUE(section.heading->isLinked);
        // A Mac without a client is shown as connecting, not as failed.
        EXPECT_EQ(section.heading->state, (RemoteConnectionState{RemoteConnectionState::Case::connecting, {}}));
    }
    EXPECT_EQ(linked.sectionIDs(), (QSet<QUuid>{sections[0].project.id, sections[1].project.id}));
    EXPECT_TRUE(linked.isLinked(two.studio.id));
    EXPECT_FALSE(linked.isLinked(QUuid::createUuid()));

    // Without a client nothing has a presentation, and no id is a session's row.
    const WindowLinkedSessions::Target target{two.studio.id, QUuid::createUuid()};
    EXPECT_EQ(linked.presentation(target), std::nullopt);
    // The row id is computed correctly here, but it can be matched only against the sessions of a
    // client, and there is none.
    EXPECT_EQ(linked.target(target.rowID()), std::nullopt);
    EXPECT_EQ(linked.target(sections[0].project.id), std::nullopt);
    // A Mac's own project row is one of the linked rows, with nothing viewed there yet.
    using Answer = std::optional<std::optional<WindowLinkedSessions::Target>>;
    EXPECT_EQ(linked.selectItem(sections[0].project.id), Answer(std::in_place, std::nullopt));
    EXPECT_EQ(linked.selectItem(QUuid::createUuid()), std::nullopt);
}

TEST(LinkedSessions, ANewSelectionPutsAwayTheDocumentAndTheSameOneKeepsIt) {
    TwoMacs two;
    LinkedSessions linked(two.macs);
    QSignalSpy selections(&linked, &WindowLinkedSessions::selectionChanged);
    // The session ids are random: selection, document and chat flags are kept by target and do not
    // require the session to exist.
    const WindowLinkedSessions::Target first{two.studio.id, QUuid::createUuid()};
    const WindowLinkedSessions::Target second{two.laptop.id, QUuid::createUuid()};
    linked.setSelection(first);
    linked.setDocument(QUuid::createUuid());
    linked.setSelection(first);
    EXPECT_TRUE(linked.document()) << "the same target again keeps the document";
    EXPECT_EQ(selections.count(), 1);
    linked.setSelection(second);
    EXPECT_EQ(linked.document(), std::nullopt);
    linked.setDocument(QUuid::createUuid());
    linked.setSelection(std::nullopt);
    EXPECT_EQ(linked.document(), std::nullopt);
    // Three changes are counted: to first, to second and to none. Setting first again emitted
    // nothing.
    EXPECT_EQ(selections.count(), 3);

    EXPECT_FALSE(linked.showsChat(first));
    linked.setShowsChat(true, first);
    EXPECT_TRUE(linked.showsChat(first));
    EXPECT_FALSE(linked.showsChat(second));
    linked.setShowsChat(false, first);
    EXPECT_FALSE(linked.showsChat(first));
}
