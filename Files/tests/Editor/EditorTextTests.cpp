/*
 * Sends bytes through the editor's text path and checks what comes out: decode gives a text and an
 * encoding, load fills a QTextDocument, rawText reads it back and encode makes bytes again. The
 * tests share roundTrip, which can edit the document halfway, so a stray change at any stage shows
 * as a byte difference. The last two tests also call decode, encode and unencodable directly.
 */
#include "Files/Editor/EditorText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// The encoding that decode found is handed on to encode, so the bytes can come back as they were.
// Text that cannot be encoded gives the marker string, which fails the comparison instead of
// reading an empty optional.
QByteArray roundTrip(const QByteArray& bytes, const std::function<void(QTextDocument&)>& edit = {}) {
    const DecodedText decoded = EditorText::decode(bytes);
    QTextDocument document;
    EditorText::load(document, decoded.text);
    if (edit) edit(document);
    return EditorText::encode(EditorText::rawText(document), decoded.encoding).value_or("<not encodable>");
}

TEST(EditorText, FilesComeBackByteForByte) {
    // Literals are split where a hex escape is followed by a letter such as b, which would
    // otherwise be read as another hex digit. The NUL case states its length, 5, because a
    // QByteArray built from a bare literal ends at the first NUL.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"byte order mark and CR LF", "\xEF\xBB\xBFone\r\ntwo\r\n"},
        {"lone carriage returns", "one\rtwo\rthree"},
        {"mixed breaks", "a\r\nb\nc\rd\r\n"},
        {"paragraph separator", "one\xE2\x80\xA9two"},
        {"line separator inside a line", "one\xE2\x80\xA8two\n"},
        {"no-break space", "a\xC2\xA0"
                           "b\n"},
        {"no final line feed", "last line"},
        {"only breaks", "\n\n\r\n"},
        {"empty", ""},
        {"Latin-1", "caf\xE9\n\xFF\n"},
        {"bytes no encoding fits", "\xC3\x28\n"},
        {"NUL bytes", QByteArray("a\0b\n\0", 5)},
        {"frame marks Qt breaks at", "a\xEF\xB7\x90"
                                     "b\xEF\xB7\x91"
                                     "c"},
        {"UTF-8 with its last character cut", "caf\xC3\xA9 \xE2\x9C\x93\r\ncut \xE2\x82"},
        {"UTF-8 with a lone 0xFF", "na\xC3\xAFve \xFF \xE6\x97\xA5\n"},
        {"UTF-8 with an encoded surrogate", "\xEF\xBB\xBF\xC3\xA9\xED\xA0\x80\n"},
        {"UTF-8 with a stray continuation byte before a break", "\xE2\x86\x92\x80\r\n\xC3\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(roundTrip(c.bytes), c.bytes) << c.name;
}

TEST(EditorText, AnEditChangesOnlyItsOwnBytes) {
    const auto typeAtStartOfSecondLine = [](QTextDocument& document) {
        QTextCursor cursor(document.findBlockByNumber(1));
        cursor.insertText("x");
    };
    EXPECT_EQ(roundTrip("\xEF\xBB\xBF"
                        "a\r\nb\rc\xE2\x80\xA8\n",
                        typeAtStartOfSecondLine),
              "\xEF\xBB\xBF"
              "a\r\nxb\rc\xE2\x80\xA8\n");
    // A new line ends like the file's first one; the line it was split from keeps its own.
    const auto breakFirstLine = [](QTextDocument& document) {
        // Position 1 lies between a and b, so the line ab becomes two lines that both end in CR
        // LF, while cd keeps its LF.
        QTextCursor cursor(&document);
        cursor.setPosition(1);
        cursor.insertText("\n");
    };
    EXPECT_EQ(roundTrip("ab\r\ncd\ne", breakFirstLine), "a\r\nb\r\ncd\ne");
    EXPECT_EQ(roundTrip("caf\xE9", [](QTextDocument& document) { QTextCursor(&document).insertText("\xC3\xA9"); }),
              "\xE9"
              "caf\xE9")
        << "Latin-1 stays Latin-1";
}

TEST(EditorText, AMostlyUtf8TextKeepsItsStrayBytesThroughEdits) {
    const QByteArray file = "caf\xC3\xA9 \xE2\x9C\x93\nna\xC3\xAFve \xFF\ncut \xE2\x82";
    const DecodedText decoded = EditorText::decode(file);
    EXPECT_EQ(decoded.encoding, TextEncoding::utf8);
    EXPECT_TRUE(decoded.text.startsWith(QString::fromUtf8("caf\xC3\xA9 \xE2\x9C\x93\nna\xC3\xAFve ")));
    const auto typeArrowsAroundTheStrayBytes = [](QTextDocument& document) {
        QTextCursor cursor(document.findBlockByNumber(1));
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText(QString::fromUtf8("\xE2\x86\x92"));
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QString::fromUtf8("\xE2\x86\x92"));
        // A character typed and taken back between two kept bytes.
        cursor.movePosition(QTextCursor::Left);
        // The first Left passed the arrow just typed; this one passes 0x82, so the x lands between
        // 0xE2 and 0x82.
        cursor.movePosition(QTextCursor::Left);
        cursor.insertText("x");
        cursor.deletePreviousChar();
    };
    EXPECT_EQ(roundTrip(file, typeArrowsAroundTheStrayBytes),
              "caf\xC3\xA9 \xE2\x9C\x93\nna\xC3\xAFve \xFF\xE2\x86\x92\ncut \xE2\x82\xE2\x86\x92");
    // Bytes mostly not UTF-8 are Latin-1, which reads every byte as it is.
    EXPECT_EQ(EditorText::decode("caf\xE9 \xFF\n").encoding, TextEncoding::latin1);
    EXPECT_EQ(EditorText::decode("\xEF\xBB\xBF\xFF").encoding, TextEncoding::utf8) << "the mark says UTF-8";
    // The result is the index of the character that does not fit: a is 0, b is 1, the arrow is 2.
    // The next line's é is U+00E9, within Latin-1, so there is nothing to report.
    EXPECT_EQ(EditorText::unencodable(QString::fromUtf8("ab\xE2\x86\x92"), TextEncoding::latin1), 2);
    EXPECT_EQ(EditorText::unencodable(QString::fromUtf8("ab\xC3\xA9"), TextEncoding::latin1), std::nullopt);
}

TEST(EditorText, DecodingIsStrictUtf8ElseLatin1) {
    // The mark stays in the text as U+FEFF, so encode needs no separate flag to write it back.
    EXPECT_EQ(EditorText::decode("\xEF\xBB\xBFhi"), (DecodedText{QString(QChar(0xFEFF)) + "hi", TextEncoding::utf8}));
    EXPECT_EQ(EditorText::decode("\xE9t\xE9"), (DecodedText{QString::fromLatin1("\xE9t\xE9"), TextEncoding::latin1}));
    EXPECT_EQ(EditorText::decode("\xED\xA0\x80").encoding, TextEncoding::latin1) << "an encoded surrogate is not UTF-8";
    EXPECT_EQ(EditorText::encode(QString::fromUtf8("\xE2\x82\xAC"), TextEncoding::latin1), std::nullopt);
    // Half a surrogate pair has no UTF-8 form, and encode returns nothing rather than a
    // replacement character.
    EXPECT_EQ(EditorText::encode(QString(QChar(0xD800)), TextEncoding::utf8), std::nullopt);
}

}  // namespace
