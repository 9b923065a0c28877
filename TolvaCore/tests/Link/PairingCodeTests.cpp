/*
 * Pins the link that carries machines as base64 JSON, and the grouping of device records from
 * several machines into phones. Links are either written by url() and read back by fromLink(), or
 * built by hand from JSON text to reach inputs that url() would not produce. The phone tests use
 * fixed days in UTC, so order, names and times depend on the given entries alone.
 */
#include "TolvaCore/Link/PairedPhone.h"
#include "TolvaCore/Link/PairingCode.h"

#include <gtest/gtest.h>

namespace {

PairingCode::Machine machine(const QString& name) {
    return {name, {"192.168.1.2", "100.64.0.9"}, 47390, "a2V5", "AB12CD34", "c2VjcmV0"};
}

// The link of a code given as JSON text, written as the phone pane writes it.
QUrl linkOf(const QByteArray& json, const QString& scheme = QStringLiteral("tolva")) {
    // The URL alphabet uses - and _ for + and /, and without the trailing = the reader has to work
    // out the padding from the length.
    const QByteArray code = json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QUrl(scheme + "://pair?c=" + QString::fromLatin1(code));
}

// Tests below replace pieces of this text, such as "v":1 and 47390, so its spelling without spaces
// must match theirs; otherwise nothing is replaced and the link stays readable.
const QByteArray oneMachine = R"({"v":1,"m":[{"n":"Mac","h":["10.0.0.1"],"p":47390,"k":"a","o":"b","s":"c"}]})";

}  // namespace

TEST(PairingCode, RoundTripsThroughItsLinkUnderAnyScheme) {
    const PairingCode code({machine("Studio"), machine("Laptop")});
    for (const QString& scheme : {QStringLiteral("tolva"), QStringLiteral("tolva-dev"), QStringLiteral("other")}) {
        const auto link = code.url(scheme);
        ASSERT_TRUE(link);
        EXPECT_TRUE(link->toString().startsWith(scheme + "://pair?c="));
        // Skips the leading "c=", so an equals sign found here could only be padding.
        EXPECT_FALSE(link->query().mid(2).contains('='));
        // The reader accepts each of these schemes; the host and the query decide, not the scheme.
        EXPECT_EQ(PairingCode::fromLink(*link), code) << link->toString().toStdString();
    }
    // The JSON is compact, with one-letter members.
    const QString text = code.url("tolva")->query(QUrl::FullyDecoded).mid(2);
    QString padded = text;
    // Goes back to the standard alphabet, which fromBase64 expects by default.
    padded.replace('-', '+').replace('_', '/');
    // Fills up to a multiple of four: a length of 4k+2 gets two signs, and the outer remainder
    // turns 4 into 0 for a length of 4k.
    padded.append(QString((4 - padded.size() % 4) % 4, '='));
    // The JSON library sorts members by name, which puts "m" before "v" and "h" first within a
    // machine.
    EXPECT_TRUE(QByteArray::fromBase64(padded.toLatin1()).startsWith(R"({"m":[{"h":["192.168.1.2","100.64.0.9"],)"));
}

TEST(PairingCode, ReadsOnlyVersionOneLinksWithWholeMachines) {
    const QString good = linkOf(oneMachine).toString();
    const QString padded = QStringLiteral("tolva://pair?c=") + QString::fromLatin1(oneMachine.toBase64());
    // Rows vary a readable link in one respect. "AAAA" is valid base64 but decodes to three zero
    // bytes, which are no JSON, so the order of two c items shows which one is read. Five
    // characters can't be a code: the one left over after a group of four carries 6 bits, less
    // than a byte.
    const struct {
        const char* what;
        QString link;
        bool reads;
    } cases[] = {
        {"a written link", good, true},
        {"one that kept its padding", padded, true},
        {"c given twice: the first wins", good + "&c=AAAA", true},
        {"the second c is not looked at", QStringLiteral("tolva://pair?c=AAAA&c=") + good.section("c=", 1), false},
        {"another host", QString(good).replace("//pair", "//pairs"), false},
        {"no query", QStringLiteral("tolva://pair"), false},
        {"no item c", QString(good).replace("?c=", "?d="), false},
        {"c without value", QStringLiteral("tolva://pair?c"), false},
        {"a length of 4k+1", QStringLiteral("tolva://pair?c=AAAAA"), false},
        {"a letter outside the alphabet", QString(good).insert(good.size() - 2, "*"), false},
        {"version 2", linkOf(QByteArray(oneMachine).replace(R"("v":1)", R"("v":2)")).toString(), false},
        {"a machine without s", linkOf(QByteArray(oneMachine).replace(R"(,"s":"c")", "")).toString(), false},
        {"a port of 70000", linkOf(QByteArray(oneMachine).replace("47390", "70000")).toString(), false},
        {"no JSON", linkOf("not json").toString(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PairingCode::fromLink(QUrl(c.link)).has_value(), c.reads) << c.what;
    }
    const auto read = PairingCode::fromLink(QUrl(good));
    ASSERT_TRUE(read);
    // The table only tells whether a link reads; this checks that the values land in the right
    // fields.
    EXPECT_EQ(read->machines, (std::vector<PairingCode::Machine>{{"Mac", {"10.0.0.1"}, 47390, "a", "b", "c"}}));
}

TEST(PairingCode, PadsTheCodeByItsLength) {
    // JSON texts whose base64 lengths are 4k, 4k+2 and 4k+3.
    for (const QByteArray& extra : {QByteArray(R"(,"x":"")"), QByteArray(R"(,"x":"1")"), QByteArray(R"(,"x":"12")")}) {
        QByteArray json = oneMachine;
        // Goes in before the closing brace to keep the JSON valid. The base text has 76 bytes, so
        // the three texts have 83, 84 and 85 and their codes 111, 112 and 114 characters. The
        // unknown member x must also be ignored for the link to read.
        json.insert(json.size() - 1, extra);
        EXPECT_TRUE(PairingCode::fromLink(linkOf(json))) << json.toStdString();
    }
}

namespace {

using Phone = PairedPhone<QString>;

// UTC keeps the instants independent of the time zone the test runs in.
QDateTime at(int day) { return QDateTime(QDate(2025, 3, day), QTime(9, 0), Qt::UTC); }

Phone::Entry entry(const QString& machine, const QString& id, const QString& name, int paired,
                   std::optional<int> seen = {}, std::optional<QString> key = {}) {
    return {machine, {id, name, at(paired), seen ? std::optional(at(*seen)) : std::nullopt, key}};
}

}  // namespace

TEST(PairedPhone, GroupsByKeyThenIdAndListsEarliestPairedFirst) {
    EXPECT_TRUE(Phone::group({}).empty());

    // The two K1 records form one phone although machine and device id differ. Its earliest
    // pairing is day 5, not the day 9 of its first entry, so it follows the two phones of day 3.
    const auto phones = Phone::group({
        entry("mac", "d1", "Late", 9, {}, "K1"),
        entry("mac", "d2", "Lone", 3),
        entry("box", "d3", "Same key", 5, {}, "K1"),
        entry("mac", "d4", "Other id", 3),
    });
    ASSERT_EQ(phones.size(), 3u);
    EXPECT_EQ(phones[0].id, "d2");  // two phones paired at the same instant: by id
    EXPECT_EQ(phones[1].id, "d4");
    // A phone with a key takes the key as its id; one without it keeps the device id.
    EXPECT_EQ(phones[2].id, "K1");
    ASSERT_EQ(phones[2].entries.size(), 2u);
    EXPECT_EQ(phones[2].entries[0].machine, "mac");  // input order within a phone
    EXPECT_EQ(phones[2].entries[1].machine, "box");
    EXPECT_EQ(phones[2].pairedAt(), at(5));
}

TEST(PairedPhone, NamesItAfterTheRecordLastActive) {
    // A record's last activity is the later of paired and last seen. In the first row that is day
    // 10 against day 11, so the second record gives the name, while lastSeen stays day 10 because
    // a pairing is no sighting.
    const struct {
        const char* what;
        std::vector<Phone::Entry> entries;
        QString name;
        std::optional<QDateTime> lastSeen;
    } cases[] = {
        {"seen yesterday loses to paired today and never seen",
         {entry("a", "1", "Seen", 2, 10), entry("b", "2", "Paired", 11)},
         "Paired",
         at(10)},
        {"equal times: the earlier entry", {entry("a", "1", "First", 4), entry("b", "2", "Second", 4)}, "First", {}},
        {"the latest last-seen", {entry("a", "1", "Old", 1, 6), entry("b", "2", "New", 1, 8)}, "New", at(8)},
    };
    for (const auto& c : cases) {
        // Built directly rather than by group(), so the entries keep exactly the order of the row,
        // which the tie between equal times relies on.
        const Phone phone{"id", c.entries};
        EXPECT_EQ(phone.name(), c.name) << c.what;
        EXPECT_EQ(phone.lastSeen(), c.lastSeen) << c.what;
    }
    // Without entries there is nothing to take a name or time from, so the accessors must fall
    // back on fixed values; the pairing time becomes the first day of year 1.
    const Phone empty{"id", {}};
    EXPECT_EQ(empty.name(), QString());
    EXPECT_EQ(empty.pairedAt(), QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(empty.lastSeen(), std::nullopt);
}
