/*
 * Checks that a tab reference written as bytes reads back as the same tab, and that malformed or
 * foreign bytes are refused instead of yielding one.
 */
#include "Projects/Panes/TabReference.h"

#include <gtest/gtest.h>

TEST(TabReference, CodesTheTabIdAndRefusesAnythingElse) {
    const TabReference reference{QUuid::fromString(QStringLiteral("abcdef01-2345-6789-abcd-ef0123456789"))};
    EXPECT_EQ(reference.encoded(), R"({"id":"ABCDEF01-2345-6789-ABCD-EF0123456789"})");
    EXPECT_EQ(TabReference::decode(reference.encoded()), reference);
    // Encoding writes the id in upper case without braces, while decoding takes either case,
    // tolerates spaces and passes over keys it does not know.
    EXPECT_EQ(TabReference::decode(R"({"id": "abcdef01-2345-6789-abcd-ef0123456789", "more": 1})"), reference);
    EXPECT_EQ(TabReference::dataType(QStringLiteral("org.tolva.app")), "org.tolva.app.tab-reference");
    const char* const foreign[] = {"",
                                   "file:///tmp/x",
                                   "[]",
                                   "{}",
                                   R"({"id": 7})",
                                   R"({"id": "not a uuid"})",
                                   R"({"id": "abcdef01-2345-6789-abcd-ef0123456789")",
                                   "\xff\xfe"};
    for (const char* bytes : foreign) EXPECT_FALSE(TabReference::decode(QByteArrayView(bytes))) << bytes;
}
