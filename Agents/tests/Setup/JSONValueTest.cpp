/*
 * Pins down how JSONValue reads, prints, looks up and compares JSON. parsed() turns bytes into a
 * value and rendered() turns a value into text; together they make the round trip that the
 * printing test checks. Input that must fail goes to JSONValue::parse directly, because parsed()
 * counts a failed parse as a test failure. The table tests stream the row's data into the failure
 * message, so that a broken row can be told from its neighbours.
 */
#include "Agents/Setup/JSONValue.h"

#include <gtest/gtest.h>

namespace {

QString rendered(const JSONValue& value, const QString& indent = QStringLiteral("  ")) {
    QString out;
    value.render(out, indent, 0);
    return out;
}

JSONValue parsed(QByteArrayView bytes) {
    auto value = JSONValue::parse(bytes);
    // The streamed part runs only when the check fails, so error() is read only when there is an
    // error.
    EXPECT_TRUE(value) << std::string(bytes.data(), size_t(bytes.size())) << " fails at " << value.error().offset;
    // EXPECT_TRUE does not stop the test, so after a failed parse the caller goes on with a
    // default value instead of reading an absent result.
    return value ? *value : JSONValue();
}

}  // namespace

TEST(JSONValue, ReportsTheOffsetWhereTheDataStopsBeingJSON) {
    const struct {
        QByteArray data;
        qsizetype offset;
    } cases[] = {
        {"", 0},
        {"\xEF\xBB\xBF", 3},
        {"   ", 3},
        {"{\"a\": 1,}", 8},
        {"[1, 2,]", 6},
        {"{} x", 3},
        {"01", 1},
        {"-", 1},
        {"1.", 2},
        {"1e", 2},
        {"1e+", 3},
        {"}", 0},
        {"x", 0},
        {"tru", 0},
        {"nul", 0},
        {"truex", 4},
        {"\"a\tb\"", 2},
        {"\"abc", 4},
        {"\"\\x\"", 2},
        {"\"\\u12G4\"", 3},
        {"\"\\u12\"", 3},
        {"\"\\", 2},
        {"\"\xC3\x28\"", 1},
        {"\"ok\xED\xA0\x80\"", 1},
        {"{\"a\" 1}", 5},
        {"{1: 2}", 1},
        {"{\"a\": 1 // note\n}", 8},
        {"[1 2]", 3},
        {"[", 1},
        {"{\"a\":", 5},
        {"\"\\uD83D\\uDEG0\"", 9},
        {"[1]\xEF\xBB\xBF", 3},
    };
    for (const auto& [data, offset] : cases) {
        const auto value = JSONValue::parse(data);
        // Has to be ASSERT: error() on the next line may be read only if the parse failed.
        ASSERT_FALSE(value) << data.toStdString();
        EXPECT_EQ(value.error().offset, offset) << data.toStdString();
    }
}

TEST(JSONValue, PrintsBackNumbersAndEscapedStringsAsWritten) {
    const struct {
        QByteArray data;
        // Numbers and strings keep their spelling, so 10.0 does not turn into 10, while the layout
        // between the values is made anew.
        QString printed;
    } cases[] = {
        {"-0.5E+3", "-0.5E+3"},
        {"\xEF\xBB\xBF 10.0 \r\n", "10.0"},
        {"\"caf\\u00e9\"", "\"caf\\u00e9\""},
        {"\"\\uD83D\\uDE00\"", "\"\\uD83D\\uDE00\""},
        {"\"\\uD83D\"", "\"\\uD83D\""},
        {"\"a\\/b\"", "\"a\\/b\""},
        {"\"plain/é\"", "\"plain/é\""},
        {"{}", "{}"},
        {"[ ]", "[]"},
        {"[1,2]", "[\n  1,\n  2\n]"},
        {"{\"b\":1,\"a\":2}", "{\n  \"b\": 1,\n  \"a\": 2\n}"},
        {"{\"hoo\\u006bs\": true}", "{\n  \"hoo\\u006bs\": true\n}"},
        {"{\"a\":[1,{\"b\":null}]}", "{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n    }\n  ]\n}"},
    };
    for (const auto& [data, printed] : cases) EXPECT_EQ(rendered(parsed(data)), printed) << data.toStdString();
}

TEST(JSONValue, DecodesEscapesAndPrintsNewStringsRaw) {
    EXPECT_EQ(parsed("\"caf\\u00e9\"").text(), QStringLiteral("café"));
    EXPECT_EQ(parsed("\"\\uD83D\\uDE00\"").text(), QString::fromUcs4(U"\U0001F600"));
    EXPECT_EQ(parsed("\"\\uD83D\"").text(), QString(QChar(0xFFFD)));
    EXPECT_EQ(parsed("\"\\uD83Dx\"").text(), QString(QChar(0xFFFD)) + u'x');
    EXPECT_EQ(parsed("\"\\uD83D\\u0041\"").text(), QString(QChar(0xFFFD)) + u'A');
    EXPECT_EQ(parsed("\"\\\"\\\\\\b\\f\\n\\r\\t\"").text(), QStringLiteral("\"\\\b\f\n\r\t"));
    EXPECT_FALSE(parsed("\"plain\"").source());
    // A string may begin with a byte order mark: it stays, escaped or not.
    EXPECT_EQ(parsed("\"\xEF\xBB\xBF\xEF\xBB\xBF%0\"").text(), QString(2, QChar(0xFEFF)) + QStringLiteral("%0"));
    EXPECT_EQ(parsed("\"\xEF\xBB\xBF\\n\"").text(), QString(QChar(0xFEFF)) + u'\n');

    // Only the quote, the backslash, U+0001 and the tab are expected back escaped; the slash,
    // U+007F and é stay raw.
    const QString control = QStringLiteral("q\"b\\s/\u007f\u0001\té");
    EXPECT_EQ(rendered(JSONValue::string(control)), QStringLiteral("\"q\\\"b\\\\s/\u007f\\u0001\\té\""));
    EXPECT_EQ(rendered(JSONValue::string(QStringLiteral("café"))), QStringLiteral("\"café\""));
    EXPECT_EQ(rendered(JSONValue::array({JSONValue::number(qint64(1))}), QStringLiteral("\t")),
              QStringLiteral("[\n\t1\n]"));
}

TEST(JSONValue, KeepsDuplicateKeysAndFindsTheFirst) {
    const JSONValue value = parsed("{\"a\": 1, \"a\": 2, \"hoo\\u006bs\": {}}");
    ASSERT_EQ(value.members().size(), 3u);
    EXPECT_EQ(value.value(QStringLiteral("a"))->text(), QStringLiteral("1"));
    EXPECT_EQ(value.members()[1].value.text(), QStringLiteral("2"));
    // Lookup goes by the decoded key, while keySource keeps the spelling that was read.
    ASSERT_TRUE(value.value(QStringLiteral("hooks")));
    EXPECT_EQ(value.members()[2].keySource, QStringLiteral("hoo\\u006bs"));
    EXPECT_FALSE(value.value(QStringLiteral("missing")));
    EXPECT_FALSE(parsed("[1]").value(QStringLiteral("a")));
}

TEST(JSONValue, ComparesByMeaningNotBySpelling) {
    const struct {
        QByteArray a, b;
        // Strings and keys compare decoded and by canonical equivalence, so e with a combining
        // accent equals é. Numbers still compare by their text, and the order of members counts as
        // much as that of elements.
        bool equal;
    } cases[] = {
        {"{\"a\": \"\\u00e9\"}", "{\"a\": \"é\"}", true},
        {"{\"\\u0061\": 1}", "{\"a\": 1}", true},
        {"\"e\xCC\x81\"", "\"\xC3\xA9\"", true},
        {"10", "10.0", false},
        {"{\"a\": 1, \"b\": 2}", "{\"b\": 2, \"a\": 1}", false},
        {"[1, 2]", "[1, 2]", true},
        {"[1, 2]", "[2, 1]", false},
        {"null", "false", false},
        {"true", "true", true},
        {"{}", "[]", false},
    };
    for (const auto& [a, b, equal] : cases)
        EXPECT_EQ(parsed(a) == parsed(b), equal) << a.toStdString() << " vs " << b.toStdString();
}

TEST(JSONValue, RefusesNestingBeyondTheLimit) {
    const int limit = JSONValue::maximumDepth;
    const QByteArray deepest = QByteArray(limit, '[') + QByteArray(limit, ']');
    EXPECT_TRUE(JSONValue::parse(deepest));
    // Brackets balance here, so the depth alone can refuse it. With offsets from 0, the bracket
    // that opens level limit + 1 stands at offset limit.
    const QByteArray tooDeep = QByteArray(limit + 1, '[') + QByteArray(limit + 1, ']');
    const auto refused = JSONValue::parse(tooDeep);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().offset, limit);
    const QByteArray objects = QByteArray("{\"a\":").repeated(limit + 1) + "1" + QByteArray(limit + 1, '}');
    EXPECT_FALSE(JSONValue::parse(objects));
    // Never closed, so it cannot parse in any case; the point is that the call returns at this
    // depth.
    EXPECT_FALSE(JSONValue::parse(QByteArray(100000, '[')));
}

TEST(JSONValue, AParserStepReadsOneValueAndStopsAfterIt) {
    // Two spaces and the seven bytes of the object put the parser at 9. The tail is left unread,
    // whereas JSONValue::parse refuses data after the value, as in the {} x row above.
    JSONValue::Parser parser(QByteArrayView("  {\"a\":1} tail"), 0);
    const auto value = parser.parseValue();
    ASSERT_TRUE(value);
    EXPECT_EQ(parser.offset(), 9);
    EXPECT_EQ(value->value(QStringLiteral("a"))->text(), QStringLiteral("1"));
}
