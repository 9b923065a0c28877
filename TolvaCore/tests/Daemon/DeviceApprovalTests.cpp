/*
 * Checks how a device that asks for access is read from JSON, turned into a six-digit code and
 * remembered once it is answered. Code and choices are computed from the SHA-256 digest of the
 * decoded key, so the same key gives the same choices with nothing stored. Answers are kept in a
 * defaults file as two lists, denials by device id and approvals by key, which is why one device
 * can match both.
 */
#include "TolvaCore/Daemon/DeviceApproval.h"
#include "TolvaCore/Json/JsonCoding.h"

#include <QCryptographicHash>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The struct takes id, name, key and platform in that order. The helper moves the name to the end
// so that it can be left out.
PendingDevice device(QString id, QString key, QString name = "Phone") {
    return {std::move(id), std::move(name), std::move(key), {}};
}

}  // namespace

TEST(PendingDevice, ReadsItsFourMembersStrictly) {
    // An unknown member is ignored and a null platform counts as none, but a missing id or a
    // member of the wrong type fails the whole device.
    const auto read = [](const char* text) { return JsonCoding::decode<PendingDevice>(nlohmann::json::parse(text)); };
    EXPECT_EQ(read(R"({"id":"d","name":"N","public_key":"AAAA","platform":"ios","x":1})"),
              (PendingDevice{"d", "N", "AAAA", "ios"}));
    EXPECT_EQ(read(R"({"id":"d","name":"N","public_key":"AAAA","platform":null})"),
              (PendingDevice{"d", "N", "AAAA", {}}));
    for (const char* bad : {R"({"name":"N","public_key":"AAAA"})", R"({"id":"d","name":"N","public_key":7})",
                            R"({"id":"d","name":"N","public_key":"AAAA","platform":3})", "[]"})
        EXPECT_FALSE(read(bad)) << bad;
}

TEST(DeviceCode, WordsAreBigEndianDigestQuadsModuloAMillion) {
    const QByteArray key = "device key";
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    // The digest has 32 bytes, which makes eight words of four.
    for (int i = 0; i < 8; ++i) {
        quint32 quad = 0;
        // The first byte weighs most: 0, 1, 0, 2 gives 65538. The cast matters because a plain
        // char may be signed, and a byte of 128 or more would then count as negative.
        for (int b = 0; b < 4; ++b) quad = quad * 256 + quint8(digest[4 * i + b]);
        EXPECT_EQ(DeviceCode::word(digest, i), quad % 1000000u);
    }
    EXPECT_EQ(DeviceCode::code(key), DeviceCode::display(DeviceCode::word(digest, 0)));
    EXPECT_EQ(DeviceCode::display(42), "000 042");
    EXPECT_EQ(DeviceCode::display(123456), "123 456");
}

TEST(DeviceCode, ChoicesHoldTheRealCodeAtItsDigestSlotAmongTwoDecoys) {
    // The slot depends on the digest, so many keys are tried to reach different slots.
    for (int n = 0; n < 50; ++n) {
        const QByteArray key = "key " + QByteArray::number(n);
        const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
        const QStringList choices = DeviceCode::choices(key);
        ASSERT_EQ(choices.size(), 3);
        EXPECT_EQ(QSet<QString>(choices.begin(), choices.end()).size(), 3);
        // The last digest byte picks the slot: 200 would give 200 % 3 = 2, the third place.
        EXPECT_EQ(choices.indexOf(DeviceCode::code(key)), quint8(digest[31]) % 3);
        EXPECT_EQ(DeviceCode::choices(key), choices);
    }
    const PendingDevice valid = device("d", QString::fromLatin1(QByteArray("device key").toBase64()));
    EXPECT_EQ(valid.code(), DeviceCode::code(QByteArray("device key")));
    EXPECT_EQ(valid.codeChoices(), DeviceCode::choices(QByteArray("device key")));
    // Near misses of the valid text: a line break, missing padding, a space and a stray character.
    // They give no code at all, not the code of whatever could be decoded.
    for (const char* bad : {"ZGV2aWNl\nIGtleQ==", "ZGV2aWNlIGtleQ", "ZGV2aWNl IGtleQ==", "ZGV2aWNlIGtleQ=?"}) {
        EXPECT_EQ(device("d", bad).code(), "") << bad;
        EXPECT_TRUE(device("d", bad).codeChoices().isEmpty()) << bad;
    }
}

TEST(DeviceDecisions, RemembersAnswersInTheDefaultsWithTheNewest512) {
    QTemporaryDir dir;
    Platform::UserDefaults defaults(dir.filePath("defaults.ini"));
    DeviceDecisions decisions(defaults);
    const PendingDevice phone = device("p1", "KEY1");
    EXPECT_EQ(decisions.decision(phone), std::nullopt);

    decisions.record(phone, DeviceDecisions::Decision::deny);
    EXPECT_EQ(decisions.decision(phone), DeviceDecisions::Decision::deny);
    // A new answer replaces the old one: p1 leaves the denied list as its key enters the approved
    // one.
    decisions.record(phone, DeviceDecisions::Decision::approve);
    EXPECT_EQ(decisions.denied(), QStringList());
    EXPECT_EQ(decisions.approved(), QStringList{"KEY1"});
    // A denial by id wins over an approval by key.
    decisions.record(device("p2", "KEY1"), DeviceDecisions::Decision::deny);
    EXPECT_EQ(decisions.decision(device("p2", "KEY1")), DeviceDecisions::Decision::deny);
    // The denial of p2 also withdrew the approval of the key they share.
    EXPECT_EQ(decisions.approved(), QStringList());

    // 513 approvals are one too many, so K0, the oldest, is dropped and K1 comes first. The denied
    // list is not affected and keeps p2.
    for (int i = 0; i < 513; ++i)
        decisions.record(device(QString("a%1").arg(i), QString("K%1").arg(i)), DeviceDecisions::Decision::approve);
    EXPECT_EQ(decisions.approved().size(), 512);
    EXPECT_EQ(decisions.approved().first(), "K1");
    EXPECT_EQ(decisions.denied(), QStringList{"p2"});

    // A second object over the same defaults sees the same lists, so the answers don't live in the
    // first object alone.
    const DeviceDecisions reread(defaults);
    EXPECT_EQ(reread.approved(), decisions.approved());
    EXPECT_EQ(reread.denied(), decisions.denied());
}

TEST(DeviceDecisions, UndecidedListsEachKeyOnceInMachineOrder) {
    QTemporaryDir dir;
    Platform::UserDefaults defaults(dir.filePath("defaults.ini"));
    DeviceDecisions decisions(defaults);
    const PendingDevice first{"a", "First name", "K", {}};
    const PendingDevice sameKey{"b", "Other", "K", {}};
    const PendingDevice other{"c", "Tablet", "L", {}};
    // Two machines report three devices with key K. The first one seen stays, with its name, and
    // neither the renamed one nor the one with another id is listed again.
    EXPECT_EQ(decisions.undecided({{first, other}, {PendingDevice{"a", "Renamed", "K", {}}, sameKey}}),
              (std::vector<PendingDevice>{first, other}));
    decisions.record(first, DeviceDecisions::Decision::deny);
    // The key is not decided: only the first device's id is.
    EXPECT_EQ(decisions.undecided({{first, sameKey, other}}), (std::vector<PendingDevice>{sameKey, other}));
}
