#include "TolvaCore/Json/JSON.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>

namespace {

JSON decoded(const char* text) {
    auto value = JSON::decode(QByteArrayView(text));
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(JSON());
}

TEST(JSON, DecodesEveryCaseIntoItsOwnCase) {
    const JSON value = decoded(R"([1, true, "x", null, {"k": [2.5]}, false, 0])");
    const JSON expected = JSON::array({1, true, "x", nullptr, JSON::object({{"k", JSON::array({2.5})}}), false, 0});
    EXPECT_EQ(value, expected);
    EXPECT_EQ(value.element(1)->boolean(), true);
    EXPECT_FALSE(value.element(1)->number());
    EXPECT_FALSE(value.element(6)->boolean());
    EXPECT_EQ(value.element(6)->number(), 0.0);
}

TEST(JSON, RefusesTextThatIsNoSingleValue) {
    for (const char* text : {"", " ", "[1,", "{\"a\" 1}", "1 2", "nul", "[1]x", "\"\xff\"", "{'a':1}"}) {
        EXPECT_FALSE(JSON::decode(QByteArrayView(text)).has_value()) << text;
    }
    EXPECT_EQ(decoded(" 5 "), JSON(5));
    EXPECT_EQ(decoded("\"\\u00e9\\ud83d\\ude00\""), JSON(QString::fromUtf8("é😀")));
}

TEST(JSON, BoundsNesting) {
    const std::string deepest = std::string(JSON::maximumDepth, '[') + std::string(JSON::maximumDepth, ']');
    EXPECT_TRUE(JSON::decode(QByteArrayView(deepest.data(), qsizetype(deepest.size()))).has_value());
    const std::string deeper = "[" + deepest + "]";
    EXPECT_FALSE(JSON::decode(QByteArrayView(deeper.data(), qsizetype(deeper.size()))).has_value());
    // Far deeper than any stack would allow if the reader recursed.
    const std::string hostile = std::string(1'000'000, '[') + std::string(1'000'000, '{');
    EXPECT_FALSE(JSON::decode(QByteArrayView(hostile.data(), qsizetype(hostile.size()))).has_value());

    nlohmann::json nested = nlohmann::json::array();
    for (std::size_t i = 0; i < JSON::maximumDepth; ++i) nested = nlohmann::json::array({nested});
    EXPECT_THROW(nested.get<JSON>(), nlohmann::json::exception);
}

TEST(JSON, LookupsNeverFail) {
    const JSON value = decoded(R"({"a": null, "n": 5, "s": "5", "list": [1, 2]})");
    ASSERT_TRUE(value[u"a"]);
    EXPECT_TRUE(value[u"a"]->isNull());
    EXPECT_FALSE(value[u"missing"]);
    EXPECT_FALSE(decoded("{}")[u"a"]);
    EXPECT_FALSE(decoded("[1]")[u"a"]);
    EXPECT_FALSE(decoded("\"a\"")[u"a"]);

    const JSON list = *value[u"list"];
    EXPECT_EQ(list.element(0), JSON(1));
    EXPECT_FALSE(list.element(-1));
    EXPECT_FALSE(list.element(2));
    EXPECT_FALSE(value.element(0));

    EXPECT_FALSE(value[u"n"]->string());
    EXPECT_FALSE(value[u"s"]->number());
    EXPECT_FALSE(value[u"n"]->boolean());
    EXPECT_FALSE(value[u"a"]->string());
    EXPECT_FALSE(JSON(false).isNull());
}

TEST(JSON, IntegerTruncatesFiniteNumbersBelowOneE15) {
    const struct {
        JSON value;
        std::optional<qint64> integer;
    } cases[] = {
        {999999999999999.9, 999999999999999},
        {1e15, std::nullopt},
        {-1e15, std::nullopt},
        {-2.5, -2},
        {1.7, 1},
        {-1.7, -1},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {"3", std::nullopt},
        {true, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.integer(), c.integer) << c.value.encoded().toStdString();
    }
}

TEST(JSON, EqualityAndHashFollowStructure) {
    const JSON ab = decoded(R"({"a": 1, "b": 2})");
    const JSON ba = decoded(R"({"b": 2, "a": 1.0})");
    EXPECT_EQ(ab, ba);
    EXPECT_EQ(qHash(ab), qHash(ba));
    EXPECT_EQ(JSON(3), JSON(3.0));
    EXPECT_EQ(JSON(0.0), JSON(-0.0));
    EXPECT_EQ(qHash(JSON(0.0)), qHash(JSON(-0.0)));
    const JSON nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(nan, nan);

    const JSON unequal[] = {nullptr,
                            false,
                            0,
                            "",
                            JSON::array({}),
                            JSON::object({}),
                            JSON::array({1, 2}),
                            JSON::array({2, 1}),
                            JSON::object({{"a", 1}}),
                            JSON::object({{"a", 2}})};
    for (std::size_t i = 0; i < std::size(unequal); ++i) {
        for (std::size_t j = 0; j < std::size(unequal); ++j) {
            EXPECT_EQ(unequal[i] == unequal[j], i == j) << i << " " << j;
        }
    }
}

TEST(JSON, LastNameWinsInLiteralsAndText) {
    EXPECT_EQ(JSON::object({{"a", 1}, {"a", 2}})[u"a"], JSON(2));
    EXPECT_EQ(decoded(R"({"a": 1, "a": 2})")[u"a"], JSON(2));
}

TEST(JSON, EncodingReadsBackTheSameValue) {
    const JSON value = decoded(R"({"a": [0.1, -3, 1e300, "é\n\"", null, true], "": {}})");
    EXPECT_EQ(decoded(value.encoded().constData()), value);
    EXPECT_EQ(JSON::object({{"k", JSON::array({1, nullptr})}}).encoded(), QByteArray(R"({"k":[1.0,null]})"));

    const nlohmann::json carried = value;
    EXPECT_EQ(carried.get<JSON>(), value);
}

}  // namespace
