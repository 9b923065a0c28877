#include "TolvaCore/Json/JsonCoding.h"

#include <gtest/gtest.h>

#include <limits>

using namespace JsonCoding;

TEST(JsonCoding, ReadsDatesOnlyInTheInternetFormWithWholeSeconds) {
    const QDateTime noon(QDate(2024, 3, 1), QTime(12, 0, 0), Qt::UTC);
    const struct {
        const char* text;
        std::optional<QDateTime> expected;
    } cases[] = {
        {"2024-03-01T12:00:00Z", noon},
        {"2024-03-01T14:30:00+02:30", noon},
        {"2024-03-01T07:00:00-05:00", noon},
        {"2024-03-01T12:00:00.5Z", std::nullopt},
        {"2024-03-01T12:00:00", std::nullopt},
        {"2024-03-01 12:00:00Z", std::nullopt},
        {"2024-02-30T12:00:00Z", std::nullopt},
        {"2024-03-01T24:00:00Z", std::nullopt},
        {"2024-03-01t12:00:00z", std::nullopt},
        {"", std::nullopt},
        {"2024-03-01T12:00:00Z\n", std::nullopt},
        {"9999-12-31T23:59:59-05:00", std::nullopt},  // year 10000 in UTC cannot be written back
        {"0001-01-01T00:00:00+01:00", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseDate(QString::fromLatin1(c.text)), c.expected) << c.text;

    const QDateTime withMilliseconds(QDate(2024, 3, 1), QTime(14, 0, 0, 789), Qt::OffsetFromUTC, 7200);
    EXPECT_EQ(dateText(withMilliseconds), "2024-03-01T12:00:00Z");
}

TEST(JsonCoding, ReadsUuidsInTheHyphenatedFormOfEitherCaseAndWritesUpperCase) {
    const QString upper = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    EXPECT_EQ(parseUuid(upper.toLower()), parseUuid(upper));
    EXPECT_EQ(uuidText(*parseUuid(upper.toLower())), upper);
    for (const char* bad : {"{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}", "0A1B2C3D4E5F4A6B8C7D9E0F1A2B3C4D",
                            "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4G", "",
                            "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\n"})
        EXPECT_FALSE(parseUuid(QString::fromLatin1(bad))) << bad;
}

TEST(JsonCoding, WholeNumbersRefuseFractionsTextAndOverflow) {
    EXPECT_EQ(integer(nlohmann::json::parse("4")), 4);
    EXPECT_EQ(integer(nlohmann::json::parse("-4.0")), -4);
    EXPECT_EQ(integer(nlohmann::json::parse("9223372036854775807")), std::numeric_limits<qint64>::max());
    for (const char* bad : {"4.5", "\"4\"", "true", "null", "9223372036854775808", "1e300"})
        EXPECT_THROW(integer(nlohmann::json::parse(bad)), Failure) << bad;
    EXPECT_THROW(read<int>(nlohmann::json::parse("4294967296")), Failure);
}

TEST(JsonCoding, MembersAreRequiredOptionalOrLenient) {
    const nlohmann::json object = nlohmann::json::parse(R"({"text": "a", "null": null, "number": 3})");
    EXPECT_EQ(required<QString>(object, "text"), "a");
    EXPECT_THROW(required<QString>(object, "missing"), Failure);
    EXPECT_THROW(required<QString>(object, "number"), Failure);
    EXPECT_EQ(optional<QString>(object, "null"), std::nullopt);
    EXPECT_EQ(optional<QString>(object, "missing"), std::nullopt);
    EXPECT_THROW(optional<QString>(object, "number"), Failure);
    EXPECT_EQ(lenient<QString>(object, "number"), std::nullopt);
    EXPECT_EQ(lenient<QString>(object, "text"), "a");
}

TEST(JsonCoding, EncodesWithSortedKeysPlainSlashesAndUtf8) {
    nlohmann::json json = nlohmann::json::object();
    json["zeta"] = QStringLiteral("/Users/x/código");
    json["alpha"] = nlohmann::json::array();
    EXPECT_EQ(encode(json).toStdString(), "{\n  \"alpha\": [],\n  \"zeta\": \"/Users/x/código\"\n}");
}

TEST(JsonCoding, ParseReportsBadTextWithoutThrowing) {
    for (const char* bad : {"", "{", "[1,]", "\xff", "{\"a\":1}x"})
        EXPECT_FALSE(parse(QByteArray(bad)).has_value()) << bad;
    const QByteArray deep(100000, '[');
    EXPECT_FALSE(parse(deep).has_value());
}
