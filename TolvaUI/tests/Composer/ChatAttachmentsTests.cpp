/*
 * Tests the ways a file or picture becomes a chat attachment and is shown: scaled thumbnails,
 * sizes read without decoding, clipboard contents, the strip of items and the file dialog. Test
 * pictures are made in memory by the helpers at the top, so expected sizes follow from numbers in
 * the test. Thumbnails arrive through a future or a signal, so tests wait before reading them,
 * while pasting gives its result at once. The strip tests share a fixture with a shown window and
 * a list of the ids passed to the remove action. Dialog tests must queue their answer before
 * calling the chooser, which blocks until the dialog closes.
 */
#include "TolvaCore/Chat/ChatAttachmentFiles.h"
#include "TestSupport/Patience.h"
#include "TolvaUI/Composer/ChatAttachmentChooser.h"
#include "TolvaUI/Composer/ChatAttachmentPaste.h"
#include "TolvaUI/Composer/ChatAttachmentStrip.h"
#include "TolvaUI/Composer/ChatThumbnail.h"
#include "TolvaUI/Pictures/PictureData.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QApplication>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QImageWriter>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// For a JPEG the turn is stored as orientation metadata and the pixels keep their layout, so a
// reader has to apply it: 400 by 100 with a 90 degree turn should come out as 100 by 400. A failed
// write is reported with the format's name, and the test carries on with whatever bytes there are.
QByteArray encoded(const QImage& image, const char* format, QImageIOHandler::Transformations turn = {}) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(turn);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

QImage picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so the fill also makes the encoded bytes repeatable.
    image.fill(QColor(40, 120, 200));
    return image;
}

QImage decodedPNG(const QByteArray& bytes) { return QImage::fromData(bytes, "PNG"); }

// CRC-32 as PNG chunks use it, one bit at a time: the register starts with all bits set and is
// inverted at the end.
quint32 crc32(QByteArrayView bytes) {
    quint32 crc = 0xffffffff;
    for (const char byte : bytes) {
        // The cast stops sign extension where char is signed: 0x86 would otherwise become
        // 0xffffff86 and disturb the upper bits.
        crc ^= quint8(byte);
        // 0 - (crc & 1) is all ones when the low bit is set and zero when it is not, so the
        // polynomial is mixed in just for a set bit.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// A PNG whose header claims 100,000 by 100,000 pixels, with its checksum mended.
QByteArray hugeClaim() {
    QByteArray bytes = encoded(picture(1, 1), "PNG");
    // 100,000 is 0x000186a0, written with the high byte first as PNG requires.
    const char huge[] = {0x00, 0x01, char(0x86), char(0xa0)};
    // Eight bytes of signature, four of chunk length and four of chunk type come before the width
    // at offset 16; the height follows at 20.
    bytes.replace(16, 4, huge, 4);
    bytes.replace(20, 4, huge, 4);
    // The checksum covers the chunk type and its 13 data bytes, 4 + 13 = 17 bytes from offset 12,
    // but not the length before them. It has to be computed after both replacements, or a decoder
    // could reject the picture for its checksum and the size claim would go untested.
    const quint32 crc = crc32(QByteArrayView(bytes).sliced(12, 17));
    const char sum[] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
    bytes.replace(29, 4, sum, 4);
    return bytes;
}

}  // namespace

// The longer side is brought down to the limit and the other keeps the proportion: 1000 by 500 at
// 168 gives 168 by 84. The turned JPEG is 100 by 400 once upright, and 168 / 400 = 0.42 makes it
// 42 by 168. A picture already within the limit keeps its size. Input that cannot be decoded gives
// a null image, which measures 0 by 0.
TEST(ChatThumbnail, DecodesAtMostTheSizeAskedWithTheOrientationApplied) {
    struct Case {
        const char* what;
        QByteArray data;
        int maxPixels;
        QSize size;
    };
    const Case cases[] = {
        {"wide PNG for the strip", encoded(picture(1000, 500), "PNG"), 168, {168, 84}},
        {"wide PNG inline", encoded(picture(1000, 500), "PNG"), 320, {320, 160}},
        {"tall JPEG inline", encoded(picture(200, 800), "JPEG"), 320, {80, 320}},
        {"small picture is not enlarged", encoded(picture(40, 30), "PNG"), 168, {40, 30}},
        {"turned JPEG", encoded(picture(400, 100), "JPEG", QImageIOHandler::TransformationRotate90), 168, {42, 168}},
        {"TIFF", encoded(picture(300, 300), "TIFF"), 168, {168, 168}},
        {"damaged bytes", QByteArray("\x89PNG\r\n\x1a\nnot really"), 168, {0, 0}},
        {"no bytes", QByteArray(), 168, {0, 0}},
        {"text", QByteArray("hello"), 168, {0, 0}},
        {"a header claiming 100,000 square pixels", hugeClaim(), 168, {0, 0}},
    };
    for (const Case& c : cases) {
        const QImage image = Testing::resultOf(decodeThumbnail(c.data, c.maxPixels));
        EXPECT_EQ(image.size(), c.size) << c.what;
    }
}

// A picture's size read without its pixels is the size decoding it whole gives: turned as its
// orientation says, an SVG's within the largest side.
TEST(PictureData, TellsTheSizeADecodeGivesWithoutDecoding) {
    // The longest side is cut to 4096, a factor of 0.4096, which takes the height from 5000 to
    // 2048.
    const QByteArray hugeSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10000" height="5000"/>)";
    const struct {
        const char* what;
        QByteArray data;
        QSize size;
    } cases[] = {
        {"wide PNG", encoded(picture(1000, 500), "PNG"), {1000, 500}},
        {"turned JPEG", encoded(picture(400, 100), "JPEG", QImageIOHandler::TransformationRotate90), {100, 400}},
        {"SVG past the largest side", hugeSvg, {4096, 2048}},
        {"damaged bytes", QByteArray("\x89PNG\r\n\x1a\nnot really"), {}},
        {"text", QByteArray("hello"), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PictureData::naturalSize(c.data), c.size) << c.what;
        // The failing cases hold a default QSize, which is -1 by -1, whereas a null image measures
        // 0 by 0. Comparing a failed decode with that value would therefore not match, so those
        // cases check naturalSize alone.
        if (!c.size.isEmpty()) {
            EXPECT_EQ(PictureData::decode(c.data).size(), c.size) << c.what;
        }
    }
}

TEST(ChatThumbnail, DecodesOffTheMainThread) {
    QFuture<QImage> future = decodeThumbnail(encoded(picture(640, 480), "PNG"), ThumbnailSize::inlineImage);
    // This blocks without running the event loop, so a decode that relied on events reaching this
    // thread would hang here.
    future.waitForFinished();
    EXPECT_EQ(future.result().size(), QSize(320, 240));
}

// Whitespace around an address is ignored, but a space inside it makes the text ordinary, and the
// scheme is matched whatever its case. The picture tests below show the same split: a picture that
// comes with its address is attached, one that comes with a sentence is not.
TEST(ChatAttachmentPaste, RecognisesLinksAndBlankText) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"  \n\t ", true},
        {"https://example.com/cat.png", true},
        {"  \nhttp://example.com/a?b=c\n  ", true},
        {"HTTPS://EXAMPLE.COM/X", true},
        {"file:///tmp/cat.png", true},
        {"data:image/png;base64,AAAA", true},
        {"https://example.com/a b", false},
        {"two words", false},
        {"ftp://example.com/cat.png", false},
        {"cat.png", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ChatAttachmentPaste::isLinkOrBlank(text), expected) << '"' << text << '"';
}

// The answer depends on the types and addresses on offer, not on the content: "bytes" is no valid
// picture, yet its type is enough. A folder's local address counts too, although pasting it gives
// nothing, as the next test shows.
TEST(ChatAttachmentPaste, CanPastePicturesAndFilesButNotText) {
    QTemporaryDir dir;
    struct Case {
        const char* what;
        // A function fills the data in place because QMimeData is a QObject and cannot be copied
        // into the table.
        std::function<void(QMimeData&)> fill;
        bool can;
    };
    const Case cases[] = {
        {"only a HEIC picture", [](QMimeData& m) { m.setData("image/heic", "bytes"); }, true},
        {"a JPEG picture", [](QMimeData& m) { m.setData("image/jpeg", "bytes"); }, true},
        {"a file", [&](QMimeData& m) { m.setUrls({QUrl::fromLocalFile(dir.path())}); }, true},
        {"only text", [](QMimeData& m) { m.setText("hello"); }, false},
        {"a web link", [](QMimeData& m) { m.setUrls({QUrl("https://example.com/")}); }, false},
        {"another picture type", [](QMimeData& m) { m.setData("image/webp", "bytes"); }, false},
        {"nothing", [](QMimeData&) {}, false},
    };
    for (const Case& c : cases) {
        QMimeData data;
        c.fill(data);
        EXPECT_EQ(ChatAttachmentPaste::canPaste(data), c.can) << c.what;
    }
}

// Three addresses go in and one attachment comes out: the web link and the folder are dropped, and
// the PNG offered beside them is not added.
TEST(ChatAttachmentPaste, FilesComeThroughTheFileReadingAndShutOutThePictures) {
    QTemporaryDir dir;
    QFile file(dir.filePath("notes.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("some notes");
    // Closing flushes the text to disk, so the paste reads the whole file.
    file.close();
    const QByteArray png = encoded(picture(10, 10), "PNG");

    QMimeData files;
    files.setUrls(
        {QUrl::fromLocalFile(file.fileName()), QUrl("https://example.com/x.png"), QUrl::fromLocalFile(dir.path())});
    files.setData("image/png", png);
    const auto read = ChatAttachmentPaste::pasted(files);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ(read->front().name, "notes.txt");
    EXPECT_EQ(read->front().data, "some notes");

    // One local address is enough to settle on files. When the folder is refused the result is
    // empty, even though a valid PNG is there to fall back on.
    QMimeData refused;
    refused.setUrls({QUrl::fromLocalFile(dir.path())});
    refused.setData("image/png", png);
    EXPECT_FALSE(ChatAttachmentPaste::pasted(refused)) << "every file refused: the picture is not looked at";
}

// A PNG has to pass through unchanged, while TIFF and JPEG are re-encoded as PNG, so for those the
// name and decoded size are compared. Damaged, empty or oversized input attaches nothing.
TEST(ChatAttachmentPaste, PicturesBecomeOnePNGNamedAfterTheTime) {
    // Passing the time in makes the name predictable; single digits show that each field is padded
    // to two places.
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QByteArray png = encoded(picture(30, 20), "PNG");
    struct Case {
        const char* what;
        const char* type;
        QByteArray bytes;
        // No value means the clipboard has no text at all, which is a different case from blank
        // text.
        std::optional<QString> text;
        bool attached;
    };
    const Case cases[] = {
        {"PNG", "image/png", png, std::nullopt, true},
        {"PNG with its own address", "image/png", png, "https://example.com/cat.png", true},
        {"PNG with a sentence", "image/png", png, "a cat on a mat", false},
        {"TIFF with blank text", "image/tiff", encoded(picture(30, 20), "TIFF"), " \n ", true},
        {"JPEG", "image/jpeg", encoded(picture(30, 20), "JPEG"), std::nullopt, true},
        {"damaged JPEG", "image/jpeg", "\xff\xd8\xff not a picture", std::nullopt, false},
        {"empty TIFF", "image/tiff", "", std::nullopt, false},
        {"TIFF claiming huge dimensions", "image/tiff", hugeClaim(), std::nullopt, false},
    };
    for (const Case& c : cases) {
        QMimeData data;
        data.setData(c.type, c.bytes);
        if (c.text) data.setText(*c.text);
        const auto pasted = ChatAttachmentPaste::pasted(data, now);
        // This is an assertion so that a wrong outcome stops the test before front() is read.
        ASSERT_EQ(bool(pasted), c.attached) << c.what;
        if (!pasted) continue;
        ASSERT_EQ(pasted->size(), 1u) << c.what;
        const ChatAttachment& attachment = pasted->front();
        EXPECT_EQ(attachment.name, "paste-20260304-050607.png") << c.what;
        EXPECT_EQ(decodedPNG(attachment.data).size(), QSize(30, 20)) << c.what;
        // Wrapping the type in a QByteArray compares the characters; two const char pointers would
        // be compared by address.
        if (QByteArray(c.type) == "image/png") {
            EXPECT_EQ(attachment.data, png) << c.what << ": byte for byte";
        }
    }
}

TEST(ChatAttachmentPaste, PNGIsTriedBeforeTheOtherTypes) {
    QMimeData data;
    const QByteArray png = encoded(picture(8, 8), "PNG");
    // The JPEG is added first and is a valid picture, so the PNG can win by type alone and not by
    // order or by the other failing.
    data.setData("image/jpeg", encoded(picture(30, 20), "JPEG"));
    data.setData("image/png", png);
    const auto pasted = ChatAttachmentPaste::pasted(data);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->front().data, png);
    // No time was passed, so the name is checked by its shape: eight digits, a dash, then six.
    EXPECT_TRUE(QRegularExpression("^paste-\\d{8}-\\d{6}\\.png$").match(pasted->front().name).hasMatch());
}

namespace {

// Holds a strip in a visible window. The 12 pixel margins leave it 520 - 24 = 496 pixels across,
// little enough for a dozen chips to overflow.
class ChatAttachmentStripTest : public ::testing::Test {
protected:
    ChatAttachmentStripTest() {
        applyBuiltInPaneTheme(window_, "Default Dark");
        auto* layout = new QVBoxLayout(&window_);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(strip_);
        window_.resize(520, 90);
        window_.show();
    }

    template <class Item>
    QList<Item*> all() const {
        // Follows the strip's order but skips items without the wanted child, so an index counts
        // items of one kind: after two pictures, the first chip belongs to the strip's third item.
        QList<Item*> found;
        for (QWidget* item : strip_->items())
            if (auto* content = item->findChild<Item*>()) found << content;
        return found;
    }

    QWidget window_;
    QList<QUuid> removed_;
    // Created without a parent before the constructor body runs; adding it to the layout then
    // hands it to window_, which deletes it.
    ChatAttachmentStrip* strip_ = new ChatAttachmentStrip([this](const QUuid& id) { removed_ << id; });
};

}  // namespace

TEST_F(ChatAttachmentStripTest, ShowsPicturesAsThumbnailsAndOtherFilesAsChips) {
    const auto photo = ChatAttachment::make("holiday.png", encoded(picture(1000, 500), "PNG"));
    const auto damaged = ChatAttachment::make("broken.jpg", "\xff\xd8 damaged");
    const auto notes = ChatAttachment::make("a-very-long-file-name-of-meeting-notes-from-the-spring-offsite.txt",
                                            QByteArray(123456, 'x'));
    const auto tiny = ChatAttachment::make("Makefile", "all:\n");
    strip_->setAttachments({photo, damaged, notes, tiny});

    ASSERT_EQ(strip_->items().size(), 4);
    const auto thumbnails = all<ChatAttachmentThumbnail>();
    const auto chips = all<ChatFileChip>();
    // broken.jpg counts as a picture although its bytes are damaged, so being a thumbnail does not
    // depend on a successful decode.
    ASSERT_EQ(thumbnails.size(), 2);
    ASSERT_EQ(chips.size(), 2);
    // Decoding finishes later, so the test polls. The image is 168 pixels wide, three times the 56
    // pixel side of the widget, which keeps its square shape.
    ASSERT_TRUE(Testing::eventually([&] { return !thumbnails[0]->thumbnail().isNull(); }));
    EXPECT_EQ(thumbnails[0]->thumbnail().size(), QSize(168, 84));
    EXPECT_EQ(thumbnails[0]->size(), QSize(56, 56));
    EXPECT_EQ(thumbnails[0]->accessibleName(), "holiday.png");
    // The first decode may have ended before this spy existed. Hiding and showing the item prompts
    // another, whose signal can then be waited for.
    QSignalSpy decoded(thumbnails[1], &ChatAttachmentThumbnail::decoded);
    thumbnails[1]->hide();
    thumbnails[1]->show();
    ASSERT_TRUE(decoded.wait(30000));
    EXPECT_TRUE(thumbnails[1]->thumbnail().isNull()) << "damaged bytes keep the photo symbol";
    EXPECT_EQ(thumbnails[1]->size(), QSize(56, 56));

    EXPECT_LE(chips[0]->width(), 220);
    EXPECT_GE(chips[0]->height(), 56);
    // The name is shortened in the middle, so its start and its extension both stay readable.
    const QString shown = chips[0]->shownName();
    EXPECT_TRUE(shown.startsWith("a-very") && shown.endsWith(".txt") && shown.contains(u'…')) << shown.toStdString();
    // Formatting the expected text with the same locale keeps the check independent of the
    // machine's language.
    EXPECT_EQ(chips[0]->sizeText(), QLocale().formattedDataSize(123456, 1, QLocale::DataSizeSIFormat));
    EXPECT_EQ(chips[1]->shownName(), "Makefile");

    const QString folder = qEnvironmentVariable("TOLVA_GALLERY_DIR", QDir::tempPath());
    EXPECT_TRUE(window_.grab().save(QDir(folder).filePath("chat attachment strip.png")));

    // The damaged picture's remove button still works, and only calls the action.
    auto* remove = strip_->items()[1]->findChild<ChatRemoveButton*>();
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->toolTip(), "Remove");
    // 56 - 3 - 16 = 37, which puts the 16 pixel button 3 pixels from the right and top edges.
    EXPECT_EQ(remove->geometry(), QRect(56 - 3 - 16, 3, 16, 16));
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(removed_, QList<QUuid>({damaged.id}));
    // The item stays until the owner passes a shorter list to setAttachments.
    EXPECT_EQ(strip_->items().size(), 4);
}

TEST_F(ChatAttachmentStripTest, KeepsTheItemsOfAttachmentsStillListed) {
    const auto one = ChatAttachment::make("one.txt", "1");
    const auto two = ChatAttachment::make("two.txt", "2");
    strip_->setAttachments({one, two});
    QWidget* kept = strip_->items()[1];
    strip_->setAttachments({two, ChatAttachment::make("three.txt", "3")});
    ASSERT_EQ(strip_->items().size(), 2);
    // Comparing pointers proves the widget itself was kept and moved from second place to first,
    // not rebuilt.
    EXPECT_EQ(strip_->items()[0], kept);
    QApplication::processEvents();
    EXPECT_EQ(all<ChatFileChip>()[1]->shownName(), "three.txt");
    strip_->setAttachments({});
    EXPECT_TRUE(strip_->items().isEmpty());
    // No events run after the list is emptied, so the chips must have left the strip at once and
    // not wait for a deferred deletion.
    EXPECT_TRUE(strip_->findChildren<ChatFileChip*>().isEmpty());
    EXPECT_TRUE(removed_.isEmpty());
}

TEST_F(ChatAttachmentStripTest, TheWheelMovesAnOverflowingRowSideways) {
    std::vector<ChatAttachment> many;
    for (int index = 0; index < 12; ++index)
        many.push_back(ChatAttachment::make(QString("file %1.txt").arg(index), "x"));
    strip_->setAttachments(many);
    QApplication::processEvents();
    // Without an overflow the wheel would have nothing to move and the checks below would mean
    // nothing.
    ASSERT_GT(strip_->horizontalScrollBar()->maximum(), 0);
    const QPointF at(strip_->width() / 2.0, strip_->height() / 2.0);
    // The movement is purely vertical: -120 is one notch towards the user, and it must come out as
    // a horizontal scroll.
    QWheelEvent down(at, strip_->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                     false);
    QApplication::sendEvent(strip_->viewport(), &down);
    EXPECT_GT(strip_->horizontalScrollBar()->value(), 0);
    // A hundred notches back is far more than the row's length, so this also checks that scrolling
    // stops at the start.
    QWheelEvent up(at, strip_->mapToGlobal(at), {}, {0, 120 * 100}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                   false);
    QApplication::sendEvent(strip_->viewport(), &up);
    EXPECT_EQ(strip_->horizontalScrollBar()->value(), 0);
}

namespace {

// Answers the next file dialog once it is shown.
void answerDialog(std::function<void(QFileDialog&)> answer) {
    // The timer fires inside the dialog's own event loop, and queues itself again until a visible
    // dialog turns up. The answer is captured by copy because this function has returned by then.
    QTimer::singleShot(0, [answer] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                return answer(*dialog);
        answerDialog(answer);
    });
}

}  // namespace

TEST(ChatAttachmentChooser, OffersSeveralFilesUnderAttachAndGivesNothingWhenCancelled) {
    QTemporaryDir dir;
    for (const char* name : {"a.txt", "b.png"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QWidget window;
    window.show();

    // The zero value is AnyFile, so the mode check fails if the dialog was never answered.
    QFileDialog::FileMode mode{};
    QString accept;
    answerDialog([&](QFileDialog& dialog) {
        mode = dialog.fileMode();
        accept = dialog.labelText(QFileDialog::Accept);
        dialog.reject();
    });
    EXPECT_TRUE(chooseAttachments(&window).isEmpty());
    EXPECT_EQ(mode, QFileDialog::ExistingFiles);
    EXPECT_EQ(accept, "Attach");

    answerDialog([&](QFileDialog& dialog) {
        dialog.setDirectory(dir.path());
        // Several names are given the way a user would type them, each in double quotes.
        dialog.selectFile("\"a.txt\" \"b.png\"");
        // accept() is protected in QFileDialog but public in QDialog; the virtual call still
        // reaches the file dialog's own version.
        static_cast<QDialog&>(dialog).accept();
    });
    const QList<QUrl> chosen = chooseAttachments(&window);
    EXPECT_EQ(chosen,
              QList<QUrl>({QUrl::fromLocalFile(dir.filePath("a.txt")), QUrl::fromLocalFile(dir.filePath("b.png"))}));
}
