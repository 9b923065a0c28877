/*
 * Checks how link text, clicked URLs and running text become links to a file, with or without a
 * position, or to an external address. The parser tests compare whole TextLink values, built by
 * two short helpers. The detector tests check which pieces of a longer text are picked out and the
 * UTF-16 range given for each. Text that yields no link gives none or an empty list.
 */
#include "TolvaCore/TextLink.h"

#include <gtest/gtest.h>

namespace {

// One input with the link it must parse to; none means that the text is no link.
struct LinkCase {
    const char* text;
    std::optional<TextLink> link;
};

TextLink file(const char* path, std::optional<TextLocation> location = std::nullopt) {
    return TextLink::file(QString::fromUtf8(path), location);
}
TextLink external(const char* url) { return TextLink::external(QUrl(QString::fromUtf8(url))); }

TEST(TextLinkTest, LinkTextsBecomeAddressesOrFilesWithPositions) {
    const std::vector<LinkCase> cases = {
        {"", std::nullopt},
        {" \n\t ", std::nullopt},
        {"src/app/main.c:12:5", file("src/app/main.c", TextLocation{12, 4, 0})},
        {"src/app/main.c:12:", file("src/app/main.c", TextLocation{12, 0, 0})},
        {"  main.c:12\n", file("main.c", TextLocation{12, 0, 0})},
        {"notes.md#L7", file("notes.md", TextLocation{7, 0, 0})},
        {"notes.md#L12-L20", file("notes.md", TextLocation{12, 0, 0})},
        {"notes.md:3#L7", file("notes.md", TextLocation{3, 0, 0})},
        {"notes.md#top", file("notes.md#top")},
        {"a.c:0", file("a.c:0")},
        {"a:1:2:3", file("a:1", TextLocation{2, 2, 0})},
        {"note:read", file("note:read")},
        {"file:///tmp/a%20b.txt#L3", file("/tmp/a b.txt", TextLocation{3, 0, 0})},
        {"https://example.org/a?b=1", external("https://example.org/a?b=1")},
        {"mailto:someone@example.org", external("mailto:someone@example.org")},
        {"HTTPS://Example.org", external("HTTPS://Example.org")},
        {"https://exa mple.org", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(TextLink::fromString(QString::fromUtf8(c.text)), c.link) << c.text;
}

TEST(TextLinkTest, ClickedUrlsDropQueriesAndDecodePaths) {
    EXPECT_EQ(TextLink::fromUrl(QUrl(QStringLiteral("file:///tmp/a%20b?x=1#L4"))),
              file("/tmp/a b", TextLocation{4, 0, 0}));
    EXPECT_EQ(TextLink::fromUrl(QUrl(QStringLiteral("https://example.org/x"))), external("https://example.org/x"));
    EXPECT_EQ(TextLink::fromUrl(QUrl(QStringLiteral("src/%E2%9C%93.c"))), file("src/✓.c"));
    // With the query dropped no path is left, so there is no link.
    EXPECT_EQ(TextLink::fromUrl(QUrl(QStringLiteral("?only"))), std::nullopt);
}

TEST(TextLinkTest, EqualityAndHashFollowTheValue) {
    EXPECT_EQ(file("a.c", TextLocation{1, 0, 0}), file("a.c", TextLocation{1, 0, 0}));
    EXPECT_NE(file("a.c", TextLocation{1, 0, 0}), file("a.c"));
    // The same text as a file and as an address must stay two different links.
    EXPECT_NE(file("https://x"), external("https://x"));
    EXPECT_EQ(qHash(file("a.c", TextLocation{1, 2, 0})), qHash(file("a.c", TextLocation{1, 2, 0})));
    // A missing position and one of all zeros are different values, and here their hashes must
    // differ too.
    EXPECT_NE(qHash(file("a.c")), qHash(file("a.c", TextLocation{0, 0, 0})));
}

struct DetectCase {
    const char* text;
    std::vector<const char*> found;
};

TEST(TextLinkDetectorTest, FindsAddressesAndPathsInRunningText) {
    // Punctuation after a link is left out, and a closing bracket stays only if it was opened
    // inside the link, as in "Foo_(bar)". A bare name such as "main.c:12" and a short relative
    // path such as "a/b" are not picked, while "/usr/bin/env" is found without an extension. From
    // "C:/x/y.txt" only the part after the colon is taken.
    const std::vector<DetectCase> cases = {
        {"", {}},
        {"see https://example.org/a.", {"https://example.org/a"}},
        {"go to https://example.org/x: then", {"https://example.org/x"}},
        {"(https://en.wikipedia.org/wiki/Foo_(bar))", {"https://en.wikipedia.org/wiki/Foo_(bar)"}},
        {"https://example.org/a) b", {"https://example.org/a"}},
        {"error in src/foo.c:12:3, see ./run.sh!", {"src/foo.c:12:3", "./run.sh"}},
        {"main.c:12 a/b src/foo.c", {"src/foo.c"}},
        {"$HOME/x.txt and C:/x/y.txt", {"/x/y.txt"}},
        {"~/notes/today.md?", {"~/notes/today.md"}},
        {"file:///tmp/a/b.txt", {"file:///tmp/a/b.txt"}},
        {"mailto:a@b.org and /usr/bin/env", {"mailto:a@b.org", "/usr/bin/env"}},
        {"日本語 /tmp/日本.txt", {"/tmp/日本.txt"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const auto& match : TextLinkDetector::matches(QString::fromUtf8(c.text)))
            got.push_back(match.text.toStdString());
        // The expected pointers are turned into strings so that the texts are compared and not
        // their addresses.
        EXPECT_EQ(got, std::vector<std::string>(c.found.begin(), c.found.end())) << c.text;
    }
}

TEST(TextLinkDetectorTest, RangesAreUtf16AndTheEndIsOutside) {
    const QString text = QStringLiteral("😀 see /tmp/x.txt");
    const auto matches = TextLinkDetector::matches(text);
    ASSERT_EQ(matches.size(), 1u);
    // Two units for the emoji, a space, three letters and a space make 7. The path is 10 units
    // long, so it covers 7 to 16 and position 17 is already outside.
    EXPECT_EQ(matches[0].location, 7);  // the emoji is two UTF-16 units
    EXPECT_EQ(matches[0].length, 10);
    EXPECT_EQ(TextLinkDetector::link(text, 7), matches[0]);
    EXPECT_EQ(TextLinkDetector::link(text, 16), matches[0]);
    EXPECT_EQ(TextLinkDetector::link(text, 17), std::nullopt);
    EXPECT_EQ(TextLinkDetector::link(text, 3), std::nullopt);
}

}  // namespace
