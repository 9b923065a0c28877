/*
 * Covers review notes: the prompt text built from them, their line labels, and the file store that
 * keeps them by project id. Prompts are compared character by character, because the escaping and
 * the blank lines between notes are part of the result. The store tests install bytes, load them,
 * and check both the notes and the file afterwards.
 */
#include "TolvaCore/ReviewNote.h"

#include "TolvaCore/tests/Stores/StoreFileTesting.h"

namespace {

ReviewNote note(QString path, qint64 start, qint64 end, QString body) {
    return ReviewNote{
        QUuid::createUuid(), std::move(path), start, end, std::move(body), QDateTime::currentDateTimeUtc()};
}

class ReviewNoteStoreFile : public StoreFolder {
protected:
    // Has to come before the store, which is built from it.
    QString path = file("review-notes.json");
    FileReviewNoteStore store{path};
};

}  // namespace

TEST(ReviewNote, PromptTextIsExact) {
    // The root is cut only at a folder boundary, so "/p/ab/c.txt" keeps its full path under root
    // "/p/a", and an empty root cuts nothing. Quotes, backslashes, newlines and carriage returns
    // are escaped, while a tab stays as it is. A blank line separates notes, and no notes give an
    // empty prompt.
    const struct {
        QList<ReviewNote> notes;
        QString root;
        QString prompt;
    } cases[] = {
        {{note("/p/a/b.txt", 12, 12, "say \"hi\" twice")},
         "/p/a",
         "File: b.txt\nLine: 12\nUser comment: \"say \\\"hi\\\" twice\""},
        {{note("/p/ab/c.txt", 1, 1, "x")}, "/p/a", "File: /p/ab/c.txt\nLine: 1\nUser comment: \"x\""},
        {{note("/p/a/b.txt", 1, 1, "x")}, "", "File: /p/a/b.txt\nLine: 1\nUser comment: \"x\""},
        {{note("/p/a/b.txt", 9, 3, "one\ntwo\r\\end"), note("/p/a/c/d.txt", 4, 5, QString::fromUtf8("日本\t"))},
         "/p/a",
         QString::fromUtf8("File: b.txt\nLines: 9-3\nUser comment: \"one\\ntwo\\r\\\\end\"\n\n"
                           "File: c/d.txt\nLines: 4-5\nUser comment: \"日本\t\"")},
        {{}, "/p", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ReviewNote::prompt(c.notes, c.root), c.prompt) << c.prompt.toStdString();
}

TEST(ReviewNote, LineRangeAndLabel) {
    const ReviewNote backwards = note("/a", 9, 3, "");
    EXPECT_EQ(backwards.lineRange(), (std::pair<qint64, qint64>{3, 9}));
    EXPECT_EQ(backwards.lineLabel(), "Lines 9-3");
    EXPECT_EQ(note("/a", 12, 12, "").lineLabel(), "Line 12");
}

TEST_F(ReviewNoteStoreFile, RoundTripsTheFileByteForByte) {
    EXPECT_EQ(store.load().result(), ReviewNotesByProject{});
    install(path, testData("review-notes/review-notes.json"));
    const auto notes = store.load().result();
    ASSERT_TRUE(notes);
    ASSERT_EQ(notes->size(), 2);
    const auto& first = notes->value(*JsonCoding::parseUuid("D0000000-0000-4000-8000-000000000001"));
    ASSERT_EQ(first.size(), 2);
    // Loading keeps a backwards selection as it is; swapping the lines would break the byte
    // comparison below.
    EXPECT_EQ(first[0].startLine, 9);
    EXPECT_EQ(ReviewNote::prompt(first, "/Users/x/web"),
              "File: src/a.ts\nLines: 9-3\nUser comment: \"Rename this \\\"helper\\\"\\nand split it.\"\n\n"
              "File: README.md\nLine: 12\nUser comment: \"Why?\"");
    // Without this, the old file could satisfy the comparison even if save wrote nothing.
    QFile::remove(path);
    ASSERT_TRUE(store.save(*notes).result());
    EXPECT_EQ(contents(path), testData("review-notes/review-notes.json"));
}

TEST_F(ReviewNoteStoreFile, EmptyListsAreLeftOutAndStrayKeysDropped) {
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    // Uses a fixed whole-second date because the loaded note must equal this one; note() stamps
    // the current time, which can carry milliseconds.
    const ReviewNote kept =
        ReviewNote{QUuid::createUuid(), "/b", 1, 2, "x", *JsonCoding::parseDate("2024-01-01T00:00:00Z")};
    ASSERT_TRUE(store.save(ReviewNotesByProject{{a, {}}, {b, {kept}}}).result());
    EXPECT_EQ(store.load().result(), (ReviewNotesByProject{{b, {kept}}}));
    EXPECT_FALSE(contents(path).contains(JsonCoding::uuidText(a).toLatin1()));

    // Written by hand because save leaves empty lists out. On load the key that is no UUID is
    // dropped, but the empty list under a valid key is kept.
    install(path,
            R"({"version": 1, "projects": {"not-a-uuid": [], ")" + JsonCoding::uuidText(b).toLatin1() + R"(": []}})");
    EXPECT_EQ(store.load().result(), (ReviewNotesByProject{{b, {}}}));
}

TEST_F(ReviewNoteStoreFile, OtherVersionsAndBadFilesFailWithoutTouchingTheFile) {
    // Notes under a stray key must still decode: {"id": 1} fails the load although its key would
    // be dropped. A start line of 1.5 fails too, as it is not a whole number.
    const struct {
        const char* bytes;
        std::optional<qint64> unsupported;
    } cases[] = {
        {R"({"version": 2, "projects": {}})", 2},
        {R"({"projects": {}})", std::nullopt},
        {R"({"version": 1})", std::nullopt},
        {R"({"version": 1, "projects": []})", std::nullopt},
        {R"({"version": 1, "projects": {"not-a-uuid": [{"id": 1}]}})", std::nullopt},
        {R"({"version": 1, "projects": {"D0000000-0000-4000-8000-000000000001": [{"id": "90000000-0000-4000-8000-000000000001", "path": "/a", "startLine": 1.5, "endLine": 2, "body": "", "createdAt": "2024-05-01T09:00:00Z"}]}})",
         std::nullopt},
    };
    for (const auto& c : cases) {
        install(path, c.bytes);
        const auto notes = store.load().result();
        ASSERT_FALSE(notes) << c.bytes;
        if (c.unsupported)
            EXPECT_EQ(notes.error(), StoreError(ProjectStoreError{*c.unsupported})) << c.bytes;
        else
            EXPECT_TRUE(std::holds_alternative<DecodingError>(notes.error())) << c.bytes;
        EXPECT_EQ(contents(path), c.bytes);
    }
}
