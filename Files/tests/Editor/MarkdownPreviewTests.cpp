/*
 * Feeds Markdown to MarkdownPreview through `update` and checks the document it shows: its text,
 * pictures, diagrams, quote bars and scrolling, and how the work is spread over turns of the event
 * loop. Rendering ends later than the call that starts it, so the tests wait on the preview's own
 * counters and flags before they read the document. With a FakeMainExecutor, the delay after a
 * change passes only as the test advances that clock. Two hosts defined here show when files are
 * read: one counts the reads, the other leaves them open until the test answers.
 */
#include "Files/Editor/MarkdownPreview.h"

#include "Files/LocalWorkspaceHost.h"
#include "Files/tests/Documents/HostilePictures.h"
#include "Files/tests/Editor/MarkdownTesting.h"
#include "Platform/Async/FutureWatch.h"
#include "TestSupport/FakeMainExecutor.h"
#include "TestSupport/Patience.h"
#include "TestSupport/ShapeCorpus.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

#include <atomic>

using namespace markdown_test;
using namespace std::chrono_literals;

namespace {

// The files of this computer, counting the reads.
class CountingHost final : public WorkspaceHost {
public:
    // Atomic, so the count stays right whichever thread calls `read`.
    std::atomic<int> reads = 0;
    QFuture<std::optional<GitRun>> git(const QStringList& arguments, const QString& directory, double timeout,
                                       const std::optional<QByteArray>& input) override {
        return local_.git(arguments, directory, timeout, input);
    }
    QFuture<std::optional<std::vector<DirectoryEntry>>> list(const QString& path) override { return local_.list(path); }
    QFuture<std::optional<FileRead>> read(const QString& path, qint64 limit) override {
        // Counted before the read is passed on, so a read that fails or comes back over the limit
        // counts as well. The expected totals include such reads.
        ++reads;
        return local_.read(path, limit);
    }
    QFuture<Result<void>> write(const QString& path, const QByteArray& contents) override {
        return local_.write(path, contents);
    }

private:
    LocalWorkspaceHost local_;
};

// Holds every read until the test answers it.
class HeldHost final : public WorkspaceHost {
public:
    // Grows in step with `paths` and is never shortened: entry n of both belongs to the nth read
    // asked for. Its size is therefore the number of reads so far, and the size less the answered
    // ones is how many are still open.
    QList<std::function<void(std::optional<FileRead>)>> held;
    QStringList paths;
    QFuture<std::optional<GitRun>> git(const QStringList&, const QString&, double,
                                       const std::optional<QByteArray>&) override {
        // Everything but `read` is answered at once with an empty result, so that open reads are
        // the one thing a test can be waiting for.
        return Platform::finished(std::optional<GitRun>());
    }
    QFuture<std::optional<std::vector<DirectoryEntry>>> list(const QString&) override {
        return Platform::finished(std::optional<std::vector<DirectoryEntry>>());
    }
    QFuture<std::optional<FileRead>> read(const QString& path, qint64) override {
        // The future stays unfinished until the function stored in `held` is called with a result,
        // which is how a test decides when, and in what order, reads end.
        auto [future, fulfil] = Platform::promised<std::optional<FileRead>>();
        held << std::move(fulfil);
        paths << path;
        return future;
    }
    QFuture<Result<void>> write(const QString&, const QByteArray&) override {
        return Platform::finished(Result<void>());
    }
};

// A small PNG padded with bytes its reader ignores, to the given file size.
void writePicture(const QString& path, qint64 size = 0) {
    QImage picture(8, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // The padding comes after the finished image, so it still decodes while the file has exactly
    // the size asked for. With the default of 0, or a size below the encoded length, nothing is
    // added or cut.
    if (size > bytes.size()) bytes.append(QByteArray(size - bytes.size(), '\0'));
    QFile file(path);
    // ASSERT_TRUE needs a function returning void and leaves only this helper when it fails; the
    // calling test goes on and fails at its own checks.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The dark theme and a light one, each with the page colour behind the preview and a name.
std::vector<std::tuple<CodeTheme, QString, QString>> looks() {
    // Starts as a copy of the dark theme and changes three fields, so its other colours stay those
    // of the dark one. The "#f8f8f8" below repeats the background set here; change both together,
    // or the snapshots show a page colour the theme was not made for.
    CodeTheme light = theme();
    light.isDark = false;
    light.foreground = {0x20, 0x20, 0x20};
    light.background = {0xf8, 0xf8, 0xf8};
    return {{theme(), "#101010", "dark"}, {light, "#f8f8f8", "light"}};
}

// A preview 720 wide on a page of the look's background, shown, given the text.
struct ShownPreview {
    // Declared before `preview`, which takes it as its parent. Members are destroyed in reverse
    // order, so the preview leaves its parent first; the other way round the page would delete a
    // child it does not own.
    QWidget page;
    MarkdownPreview preview;

    ShownPreview(Platform::MainExecutor& executor, const QString& background, int height, MarkdownPreview::Input input)
        : preview(executor, &page) {
        page.setStyleSheet(QStringLiteral("background: ") + background);
        page.resize(720, height);
        preview.resize(720, height);
        page.show();
        // Given last, once the sizes are set and the page is shown, so the first rendering already
        // meets the width the test is about.
        preview.update(std::move(input));
    }
    // Saved in the gallery folder, where one is given.
    void snap(const QString& name) {
        // Without the variable, or with it empty, nothing is written. The result of saving is not
        // checked, so the pictures are for looking at and no test depends on them.
        const QString folderOut = qEnvironmentVariable("TOLVA_GALLERY_DIR");
        if (!folderOut.isEmpty()) page.grab().save(folderOut + u'/' + name + QStringLiteral(".png"));
    }
};

// Counts the runs with an image format. A picture that could not be put in stays as text, such as
// "[big]", and is not counted.
int pictures(const QTextDocument& document) {
    int count = 0;
    for (const Piece& piece : runs(document)) count += piece.format.isImageFormat();
    return count;
}

}  // namespace

TEST(MarkdownPreview, PicturePathsResolveAgainstTheFilesFolderAndStayInTheProject) {
    const struct {
        const char* source;
        std::optional<QString> path;
    } cases[] = {
        {"./img/a.png?raw=1#top", "/p/docs/img/a.png"},
        {"../x.png", "/p/x.png"},
        {"my%20picture.png", "/p/docs/my picture.png"},
        {"/p/docs/abs.png", "/p/docs/abs.png"},
        {"file:///p/a%20b.png", "/p/a b.png"},
        {"/abs/olute.png", std::nullopt},
        {"file:///etc/shadow", std::nullopt},
        {"file:///p/../etc/x.png", std::nullopt},
        {"../../x.png", std::nullopt},
        {"/p", std::nullopt},
        {"~/x.png", std::nullopt},
        {"http://x.io/a.png", std::nullopt},
        {"https://x.io/a.png", std::nullopt},
        {"data:image/png;base64,AAAA", std::nullopt},
        {"mailto:me@x.io", std::nullopt},
        {"", std::nullopt},
        {"#only-a-fragment", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(MarkdownPreview::imagePath(c.source, "/p/docs", "/p"), c.path) << c.source;
}

TEST(MarkdownPreview, PicturesFitTheColumnAndTheColumnItsInsets) {
    // A picture has the column less 24 to fit in: 500 leaves 476, and 300 high shrinks by the same
    // factor to 300 * 476 / 1000 = 142.8. Smaller pictures are not enlarged, and without a known
    // width the room is 576. For a width of 10 the floor of 40 applies, giving 50 * 40 / 100 = 20
    // high.
    EXPECT_EQ(MarkdownPreview::fittedSize({1000, 300}, 500), QSizeF(476, 142.8));
    EXPECT_EQ(MarkdownPreview::fittedSize({200, 100}, 500), QSizeF(200, 100));
    EXPECT_EQ(MarkdownPreview::fittedSize({1000, 500}, std::nullopt), QSizeF(576, 288));
    EXPECT_EQ(MarkdownPreview::fittedSize({100, 50}, 10), QSizeF(40, 20)) << "never narrower than 40";
    // The numbers fit a centred column of at most 860: (1000 - 860) / 2 = 70 and (916 - 860) / 2 =
    // 28. Below that the inset stays at 28 and the column narrows instead.
    EXPECT_EQ(MarkdownPreview::sideInset(1000), 70);
    EXPECT_EQ(MarkdownPreview::sideInset(916), 28);
    EXPECT_EQ(MarkdownPreview::sideInset(300), 28);
}

TEST(MarkdownPreview, ABurstOfChangesCostsOneRenderingAfterTheLast) {
    Platform::FakeMainExecutor clock;
    MarkdownPreview preview(clock);
    preview.update({"# First", theme(), "/p", nullptr, {}});
    ASSERT_TRUE(Testing::eventually([&] { return preview.renderings() == 1; })) << "the first input renders at once";
    preview.update({"# First", theme(), "/p", nullptr, {}});
    EXPECT_EQ(clock.pendingCount(), 0u) << "an unchanged input costs nothing";
    preview.update({"# Second", theme(), "/p", nullptr, {}});
    // The wait starts again with each change. After "Third" another 149 ms pass, 249 in all since
    // "Second", and still nothing is rendered; one more millisecond makes 150 since the last
    // change.
    clock.advance(100ms);
    preview.update({"# Third", theme(), "/p", nullptr, {}});
    clock.advance(149ms);
    EXPECT_EQ(preview.renderings(), 1);
    clock.advance(1ms);
    ASSERT_TRUE(Testing::eventually([&] { return preview.renderings() == 2; }));
    // "Second" never had a rendering of its own: the count went from 1 to 2 and the newest text is
    // what shows.
    EXPECT_EQ(lines(*preview.document()), QStringList{"Third"});
    CodeTheme light = theme();
    // The text is the same as before, so this fails if only the text is compared when deciding
    // whether an input changed.
    light.isDark = false;
    preview.update({"# Third", light, "/p", nullptr, {}});
    EXPECT_EQ(clock.pendingCount(), 1u) << "a new theme renders again";
}

TEST(MarkdownPreview, ALongTextShowsItsFirstBlocksAndThenTheWhole) {
    QString text;
    // At least three times `headLength`, well past the length from which the first blocks are
    // rendered by themselves. That is why two renderings are expected below, and why the closing
    // line tells whether the whole text has arrived.
    for (int section = 0; text.size() < 3 * MarkdownPreview::headLength; ++section)
        text += QStringLiteral("## Part %1\n\nSome words of part %1.\n\n```\ncode %1\n```\n\n").arg(section);
    text += QStringLiteral("The end.");
    Platform::FakeMainExecutor clock;
    MarkdownPreview preview(clock);
    preview.update({text, theme(), "/p", nullptr, {}});
    // Both conditions are needed: a rendering is counted when it is first shown, and later blocks
    // may still be going in after that, so the last line could be missing.
    ASSERT_TRUE(Testing::eventually([&] { return preview.renderings() == 2 && !preview.isFilling(); }))
        << "the first blocks, then the whole";
    EXPECT_EQ(lines(*preview.document()).back(), "The end.");
    EXPECT_EQ(lines(*preview.document()).front(), "Part 0");

    preview.update({"# Short", theme(), "/p", nullptr, {}});
    clock.advance(MarkdownPreview::renderDelay);
    ASSERT_TRUE(Testing::eventually([&] { return preview.renderings() == 3; })) << "a short text renders once";
    EXPECT_EQ(lines(*preview.document()), QStringList{"Short"});
}

// A changelog another program appends to while it is shown: one rendering at a time, the
// newest text shown once the one under way ends.
TEST(MarkdownPreview, ChangesWhileRenderingWaitAndOnlyTheNewestIsRendered) {
    // The corpus has to keep a shape with this name, since the result of the search is used
    // directly.
    const auto changelog = std::ranges::find(ShapeCorpus::documents(), QString("changelog"), &ShapeCorpus::Shape::name);
    QString text = QString::fromUtf8(changelog->make(2 * ShapeCorpus::MiB));
    Platform::FakeMainExecutor clock;
    MarkdownPreview preview(clock);
    preview.update({text, theme(), "/p", nullptr, {}});
    // Records the highest number of renderings seen at once. Each of the five changes below is
    // taken past the render delay without waiting for the one before, so a preview that started a
    // rendering per change would push this above 1.
    int most = preview.renderingsUnderWay();
    for (int section = 0; section < 5; ++section) {
        text += QStringLiteral("## 9.%1.0\n\n- Appended %1\n\n").arg(section);
        preview.update({text, theme(), "/p", nullptr, {}});
        clock.advance(MarkdownPreview::renderDelay);
        most = std::max(most, preview.renderingsUnderWay());
    }
    EXPECT_EQ(most, 1);
    // Waits for the rendering held back by the first one too, not just for that first one;
    // otherwise the last line could still be that of an older text.
    ASSERT_TRUE(Testing::eventually([&] { return !preview.isRendering() && !preview.isFilling(); }));
    // Each change only adds to the text, so a last line ending in "Appended 4" means the newest of
    // the five was shown.
    EXPECT_TRUE(lines(*preview.document()).back().endsWith("Appended 4"));
}

// A rendering still running as the program ends: the program waits for it before the fonts it
// uses are taken down with the application, and ends cleanly (it aborted at its end).
TEST(MarkdownPreview, ARenderingStillRunningAsTheProgramEndsLetsItEndWell) {
    QString text;
    while (text.size() < 4 * MarkdownPreview::headLength)
        text += QStringLiteral("| a | b |\n|---|---|\n| `code` | **words** of a table |\n\n");
    auto preview = std::make_unique<MarkdownPreview>();
    preview->update({text, theme(), "/p", nullptr, {}});
    // Nothing waits here on purpose. The preview is destroyed with its rendering still under way,
    // and what is really tested is that the program then exits normally, which no check inside the
    // test can see. If the text ever renders too fast, this line fails rather than letting the
    // test lose its point.
    EXPECT_TRUE(preview->isRendering()) << "still rendering as the test ends";
}

TEST(MarkdownPreview, PicturesAreReadOnceThroughTheHostWithinTheLimit) {
    QTemporaryDir folder;
    writePicture(folder.filePath("small.png"));
    writePicture(folder.filePath("19.png"), 19 * 1024 * 1024);
    writePicture(folder.filePath("30.png"), 30 * 1024 * 1024);
    const auto host = std::make_shared<CountingHost>();
    Platform::FakeMainExecutor clock;
    MarkdownPreview preview(clock);
    preview.resize(500, 400);
    preview.update({"![a](small.png) ![b](./small.png) ![c](small.png?x=1)\n\n![big](30.png)\n\n![fits](19.png)",
                    theme(),
                    folder.path(),
                    host,
                    {}});
    ASSERT_TRUE(Testing::eventually([&] { return pictures(*preview.document()) == 2; }));
    // One read for small.png under its three spellings, one for 19.png and one for 30.png, which
    // is read but not shown.
    EXPECT_TRUE(Testing::eventually([&] { return host->reads == 3; }));
    EXPECT_EQ(preview.document()->toPlainText().count(u"[big]"), 1) << "30 MiB is over the limit";
    // The same picture under three sources: one read, put in for each once it is cached.
    preview.update({"![a](small.png) ![b](./small.png) ![c](small.png?x=1)", theme(), folder.path(), host, {}});
    clock.advance(150ms);
    ASSERT_TRUE(Testing::eventually([&] { return preview.renderings() == 2; }));
    EXPECT_EQ(pictures(*preview.document()), 3);
    // Still the three reads of the first rendering: the new one took the picture from what was
    // kept, although its three sources are written differently.
    EXPECT_EQ(host->reads, 3);
    // One source side by side and in the next paragraph: a picture each, the paragraphs apart.
    preview.update({"![a](small.png)![b](small.png)\n\n![c](small.png)", theme(), folder.path(), host, {}});
    clock.advance(150ms);
    ASSERT_TRUE(Testing::eventually([&] { return preview.renderings() == 3; }));
    // A QTextDocument holds an inline picture as this one character, so a line of two of them is
    // two pictures side by side.
    const QString picture(QChar::ObjectReplacementCharacter);
    EXPECT_EQ(lines(*preview.document()), (QStringList{picture + picture, picture}));

    MarkdownPreview without(clock);
    without.update({"![a](small.png)", theme(), folder.path(), nullptr, {}});
    ASSERT_TRUE(Testing::eventually([&] { return without.renderings() == 1; }));
    EXPECT_EQ(lines(*without.document()), QStringList{"[a]"}) << "no host, no picture";
}

// A README's hostile pictures: nothing waits on a FIFO, and an SVG draws only itself.
// A README can name pictures by the hundred thousand: only a few are read at once, the next
// as those finish, and every one in the end, in the order the text names them.
TEST(MarkdownPreview, PicturesAreReadAFewAtATime) {
    QString markdown;
    for (int picture = 0; picture < 100; ++picture) markdown += QStringLiteral("![%1](img/%1.png)\n").arg(picture);
    const auto host = std::make_shared<HeldHost>();
    MarkdownPreview preview;
    preview.resize(500, 300);
    preview.update({markdown, theme(), "/p", host, {}});
    // No read has been answered yet, so the number held can only stop here because the preview
    // itself stops asking.
    ASSERT_TRUE(Testing::eventually([&] { return host->held.size() == MarkdownPreview::picturesInFlight; }));
    bool ran = false;
    // An event posted now is handled after those already queued. Once it has run, further reads
    // that were waiting in the queue would have been asked for and would show in the count below.
    QObject receiver;
    QMetaObject::invokeMethod(&receiver, [&] { ran = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(Testing::eventually([&] { return ran; }));
    EXPECT_EQ(host->held.size(), MarkdownPreview::picturesInFlight) << "no more until some finish";
    for (qsizetype answered = 0; answered < 100; ++answered) {
        ASSERT_TRUE(Testing::eventually([&] { return host->held.size() > answered; })) << answered;
        // Reads before `answered` are finished, so the difference is the number open at this
        // moment. With 10 answered and 14 asked for, 4 are open.
        EXPECT_LE(host->held.size() - answered, MarkdownPreview::picturesInFlight);
        // Answered as a file that could not be read. A failed read has to make room for the next
        // one just as a good one does, or the loop would stall at its next wait.
        host->held[answered](std::nullopt);
    }
    EXPECT_TRUE(Testing::eventually([&] { return !preview.isLoadingPictures(); }));
    EXPECT_EQ(host->held.size(), 100);
    QStringList named;
    for (int picture = 0; picture < 100; ++picture) named << QStringLiteral("/p/img/%1.png").arg(picture);
    // The paths were noted as they were asked for, so this compares the order as well as the set.
    EXPECT_EQ(host->paths, named);
}

TEST(MarkdownPreview, PicturesComeOnlyFromRegularFilesAndAnSvgDrawsNoOtherFile) {
    HostilePictures files;
    QString markdown;
    // Each picture's text is its own file name, so the refused ones can be looked for below as
    // "[name]".
    for (const QString& name : HostilePictures::refused() + QStringList{"drawn.svg"})
        markdown += QStringLiteral("![%1](%1)\n\n").arg(name);
    Platform::FakeMainExecutor clock;
    MarkdownPreview preview(clock);
    preview.resize(500, 400);
    preview.update({markdown, theme(), files.folder.path(), std::make_shared<CountingHost>(), {}});
    EXPECT_TRUE(Testing::eventually([&] { return preview.renderings() == 1 && !preview.isLoadingPictures(); }));
    files.pipe.passed();
    // Only drawn.svg may end up as a picture; the loop below makes sure that the others left their
    // text behind and did not just vanish.
    EXPECT_EQ(pictures(*preview.document()), 1);
    for (const QString& name : HostilePictures::refused())
        EXPECT_TRUE(preview.document()->toPlainText().contains(u'[' + name + u']')) << name.toStdString();
    EXPECT_EQ(files.pipe.rescues(), 0) << "a read waited on a FIFO";
}

// A picture of stripes and a ring, as a PNG or as an SVG that declares that size: what is
// decoded too small shows blurred.
QByteArray largePicture(const char* kind, int side) {
    const QByteArray number = QByteArray::number(side);
    // The drawing is described in a box of 100 by 100 and scaled to the declared size, so the ring
    // keeps its proportions at any side: its line of 0.5 is about 20 pixels wide at 4096. Any kind
    // other than "svg" gives the PNG.
    if (QByteArray(kind) == "svg")
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number + "\" height=\"" + number +
               "\" viewBox=\"0 0 100 100\"><rect width=\"100\" height=\"100\" fill=\"#2060c0\"/><circle cx=\"50\" "
               "cy=\"50\" r=\"40\" fill=\"none\" stroke=\"white\" stroke-width=\"0.5\"/></svg>";
    return ShapeCorpus::stripedPng(side, side);
}

// Each picture of the text: the size it is shown at and the pixels it is drawn from, asked for
// as a paint asks.
struct DrawnPicture {
    QSizeF shown;
    QSize pixels;
};
// Asking the document for the resource is more than a look: for a picture that was let go it also
// starts the decoding, as a paint would. The tests therefore call this again and again until the
// pixels are there.
QList<DrawnPicture> drawnPictures(const QTextDocument& document) {
    QList<DrawnPicture> drawn;
    for (const Piece& piece : runs(document)) {
        if (!piece.format.isImageFormat()) continue;
        const QTextImageFormat format = piece.format.toImageFormat();
        const QVariant pixels = document.resource(QTextDocument::ImageResource, QUrl(format.name()));
        // The resource may be a QImage or a QPixmap. A value of any other type, or none, converts
        // to a null pixmap, whose size of 0 by 0 counts as not decoded yet.
        drawn << DrawnPicture{{format.width(), format.height()},
                              pixels.userType() == QMetaType::QImage ? pixels.value<QImage>().size()
                                                                     : pixels.value<QPixmap>().size()};
    }
    return drawn;
}

// A README of large pictures: each decoded at the size it is shown at, sharp on a screen of
// twice the pixels, the decoded ones kept within a bound in bytes; a picture let go is decoded
// again when it is drawn.
TEST(MarkdownPreview, PicturesAreDecodedAtTheSizeShownAndKeptWithinABound) {
    constexpr int copies = 6;
    for (const auto& [kind, side] : {std::pair{"png", 3000}, {"svg", 4096}}) {
        QTemporaryDir folder;
        const QByteArray bytes = largePicture(kind, side);
        QString markdown;
        for (int copy = 0; copy < copies; ++copy) {
            QFile file(folder.filePath(QStringLiteral("%1.%2").arg(copy).arg(kind)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            markdown += QStringLiteral("![%1](%1.%2)\n\n").arg(copy).arg(kind);
        }
        Platform::FakeMainExecutor clock;
        ShownPreview page(clock, "#101010", 500,
                          {markdown, theme(), folder.path(), std::make_shared<LocalWorkspaceHost>(), {}});
        MarkdownPreview& preview = page.preview;
        ASSERT_TRUE(Testing::eventually([&] {
            return preview.renderings() == 1 && pictures(*preview.document()) == copies && !preview.isLoadingPictures();
        })) << kind;
        // A picture whose column narrowed as the pictures above it went in is decoded again.
        const auto allDrawn = [&] {
            const auto drawn = drawnPictures(*preview.document());
            // A width of 1 or less means the real pixels are not there yet, so these checks wait
            // for something wider before they judge the size.
            return std::ranges::all_of(drawn, [](const DrawnPicture& picture) { return picture.pixels.width() > 1; });
        };
        ASSERT_TRUE(Testing::eventually(allDrawn)) << kind;
        page.page.repaint();
        page.snap(QStringLiteral("markdown-large-pictures-%1").arg(kind));
        const double ratio = preview.devicePixelRatioF();
        for (const DrawnPicture& picture : drawnPictures(*preview.document())) {
            EXPECT_LT(picture.shown.width(), side) << kind;
            // Together with the check after it, this allows only the rounding between shown size
            // and pixels. Shown 650.5 wide on a screen of ratio 2, a picture must be exactly 1301
            // pixels wide; at ratio 1 it may be 650 or 651.
            EXPECT_LE(std::max(picture.pixels.width(), picture.pixels.height()),
                      std::ceil(std::max(picture.shown.width(), picture.shown.height()) * ratio))
                << kind << " decoded at " << picture.pixels.width();
            EXPECT_GE(picture.pixels.width(), std::floor(picture.shown.width() * ratio))
                << kind << ": as sharp as shown";
        }
        // Room for two: the others are let go, and decoded again as they are drawn.
        const QSizeF shown = drawnPictures(*preview.document()).front().shown;
        // The bytes of one decoded picture at four per pixel. Shown at 500 by 500 with a ratio of
        // 1 that is 1,000,000, so the bound set below is 2,500,000: two pictures fit and a third
        // does not.
        const qsizetype each = qsizetype(std::ceil(shown.width() * ratio) * std::ceil(shown.height() * ratio) * 4);
        preview.setPictureBytes(2 * each + each / 2);
        // The second pass returns to pictures that had to make room during the first. Each probe
        // asks for all six, since it walks the whole document, but only picture `copy` has to be
        // ready, and the bytes kept must stay within the bound after every step.
        for (int pass = 0; pass < 2; ++pass)
            for (int copy = 0; copy < copies; ++copy) {
                ASSERT_TRUE(Testing::eventually([&] {
                    return !drawnPictures(*preview.document())[copy].pixels.isEmpty() &&
                           drawnPictures(*preview.document())[copy].pixels.width() > 1;
                })) << kind
                    << " picture " << copy << " drawn again";
                EXPECT_LE(preview.pictureBytes(), 2 * each + each / 2) << kind;
            }
    }
}

TEST(MarkdownPreview, AnchorsScrollAndOtherLinksGoToTheOpener) {
    Platform::FakeMainExecutor clock;
    MarkdownPreview preview(clock);
    preview.resize(600, 300);
    preview.show();
    QString markdown = QStringLiteral("[jump](#Install-Steps) [miss](#Install%20Steps) [file](../src/main.c:12)\n\n");
    // Enough text to push the heading far below a view 300 high, so that jumping to it has to move
    // the scroll bar.
    for (int i = 0; i < 60; ++i) markdown += QStringLiteral("Filler paragraph %1.\n\n").arg(i);
    markdown += QStringLiteral("## Install Steps\n\nDone.\n");
    std::optional<TextLink> opened;
    preview.update({markdown, theme(), "/p/docs", nullptr, [&](const TextLink& link) { opened = link; }});
    ASSERT_TRUE(Testing::eventually([&] { return preview.renderings() == 1 && !preview.isFilling(); }));
    // The signal is emitted by hand in place of a click. A heading's anchor has hyphens where its
    // text has spaces, so "Install%20Steps" finds nothing and the view stays at the top.
    emit preview.anchorClicked(QUrl("#Install%20Steps"));
    EXPECT_EQ(preview.verticalScrollBar()->value(), 0);
    emit preview.anchorClicked(QUrl("#Install-Steps"));
    EXPECT_GT(preview.verticalScrollBar()->value(), 0);
    const QTextBlock heading = preview.document()->find("Install Steps").block();
    // The heading should land 12 pixels below the top of the view. It stands near the end of the
    // text, where the scroll bar may not reach that far, hence the smaller of the two values.
    EXPECT_EQ(preview.verticalScrollBar()->value(),
              std::min(preview.verticalScrollBar()->maximum(),
                       int(preview.document()->documentLayout()->blockBoundingRect(heading).top() - 12)));
    // Neither jump may reach the opener, not even the one that found no heading.
    EXPECT_FALSE(opened);
    emit preview.anchorClicked(QUrl("../src/main.c:12"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->kind, TextLink::Kind::file);
    // The ":12" is taken off the path, while the "../" is left alone: the preview does not apply
    // the folder "/p/docs" to it.
    EXPECT_EQ(opened->path, "../src/main.c") << "passed on unresolved";
}

TEST(MarkdownPreview, AReadmeAsTheReaderSeesIt) {
    QTemporaryDir folder;
    writePicture(folder.filePath("logo.png"));
    const QString readme = QStringLiteral(
        "<p align=\"center\"><img src=\"logo.png\" alt=\"Logo\"><br>A tool for <b>terminals</b></p>\n\n"
        "# Tolva\n\nRuns *agents* in **terminals**, with `code` and a [link](docs/a.md) and https://example.com.\n\n"
        "> [!NOTE]\n> Read the docs first.\n\n> A plain quote.\n>\n> ```\n> quoted code\n> ```\n\n"
        "## Install\n\n1. Clone\n2. Build\n   - nested\n     - deeper\n\n- [x] done\n- [ ] open\n\n"
        "   ```sh\n   make install\n   ```\n\n## Usage\n\n```sh\ntolva\n```\n\n"
        "```cpp\nint main() { return 0; }\n```\n\n| Name | Size |\n|:-----|-----:|\n| a.c | 10 |\n| b.c | 200 |\n\n"
        "---\n\n###### Small print\n");
    for (const auto& [colors, background, name] : looks()) {
        const auto host = std::make_shared<CountingHost>();
        Platform::FakeMainExecutor clock;
        ShownPreview shown(clock, background, 1000, {readme, colors, folder.path(), host, {}});
        MarkdownPreview& preview = shown.preview;
        ASSERT_TRUE(
            Testing::eventually([&] { return preview.renderings() == 1 && pictures(*preview.document()) == 1; }));
        // The text runs in a column with the side insets of its width.
        EXPECT_EQ(preview.document()->rootFrame()->frameFormat().leftMargin(),
                  MarkdownPreview::sideInset(preview.viewport()->width()));
        // Below each large heading and at the thematic break, a rule the next block stays clear of.
        const QTextDocument& document = *preview.document();
        // The two numbers are the top and bottom of the stretch to look at; 1e9 is far below the
        // end, so the rules of the whole document come back.
        const QList<MarkdownPreview::DrawnBar> rules = MarkdownPreview::rules(document, 0, 1e9);
        // One below "Tolva", one each below "Install" and "Usage", and the thematic break. The
        // smallest heading, "Small print", has none.
        ASSERT_EQ(rules.size(), 4);
        const QAbstractTextDocumentLayout& layout = *document.documentLayout();
        // Each entry is a rule, a text it must lie strictly below and a text it may touch but not
        // run into. The last one separates the table, whose final cell is "200", from the small
        // print.
        for (const auto& [rule, above, below] :
             {std::tuple{rules[0], "Tolva", "Runs "}, {rules[2], "Usage", "tolva"}, {rules[3], "200", "Small print"}}) {
            EXPECT_GT(rule.rect.top(), layout.blockBoundingRect(run(document, above).block).bottom()) << above;
            EXPECT_LE(rule.rect.bottom(), layout.blockBoundingRect(run(document, below).block).top()) << below;
            EXPECT_EQ(rule.rect.right(), document.textWidth() - document.rootFrame()->frameFormat().rightMargin());
        }
        shown.snap(QStringLiteral("markdown-preview-%1").arg(name));
    }
}

TEST(MarkdownPreview, DiagramsAreDrawnInTheirBlocksPlaceOrNotedUnderTheirSource) {
    QList<std::pair<QString, bool>> drawn;
    // Stands in for the real drawing and answers at once: the source "bad" is refused and anything
    // else becomes a blue picture. `drawn` notes each call, which later shows what was not drawn
    // again. It is declared before the previews that are given its address, so it outlives them.
    MermaidRenderer renderer([&](const QString& source, bool dark) {
        drawn << std::pair{source, dark};
        if (source == u"bad") {
            const MermaidRenderer::Outcome refused = MermaidRenderer::Failure{MermaidRenderer::Failure::Reason::invalid,
                                                                              QStringLiteral("Parse error on line 1")};
            return QtFuture::makeReadyFuture(refused);
        }
        QImage image(80, 40, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        // 80 by 40 pixels for a size of 40 by 20 points, as for a screen of twice the pixels. The
        // width of 40 checked below fails if the pixel size is used for the layout.
        const MermaidRenderer::Outcome diagram = MermaidRenderer::Diagram{image, QSizeF(40, 20)};
        return QtFuture::makeReadyFuture(diagram);
    });
    Platform::FakeMainExecutor clock;
    MarkdownPreview preview(clock);
    ChatDiagramEnvironment::setRenderer(preview, &renderer);
    preview.resize(500, 400);
    // The second fence says "Mermaid" with a capital and must be taken for a diagram all the same.
    const QString markdown = QStringLiteral("```mermaid\ngraph TD\nA-->B\n```\n\n```Mermaid\nbad\n```\n\nafter\n");
    preview.update({markdown, theme(), "/p", nullptr, {}});
    ASSERT_TRUE(Testing::eventually([&] { return pictures(*preview.document()) == 1; }));
    ASSERT_TRUE(Testing::eventually(
        [&] { return lines(*preview.document()).contains("Couldn't draw this diagram: Parse error on line 1"); }));
    // The source arrives without its fence and without the newline before the closing one, and
    // with the theme's darkness.
    EXPECT_EQ(drawn, (QList<std::pair<QString, bool>>{{"graph TD\nA-->B", true}, {"bad", true}}));
    for (const Piece& piece : runs(*preview.document()))
        if (piece.format.isImageFormat()) {
            EXPECT_EQ(piece.format.toolTip(), "Mermaid Diagram");
            EXPECT_EQ(piece.format.toImageFormat().width(), 40) << "shown at its size in points";
        }
    const QStringList shown = lines(*preview.document());
    EXPECT_FALSE(shown.contains("A-->B")) << "the drawing takes the source's place";
    EXPECT_TRUE(shown.contains("bad")) << "a refused source stays above its note";
    EXPECT_TRUE(shown.contains("after"));

    // Drawn once: a second preview of the same text takes both from the renderer's store.
    MarkdownPreview again(clock);
    ChatDiagramEnvironment::setRenderer(again, &renderer);
    again.update({markdown, theme(), "/p", nullptr, {}});
    ASSERT_TRUE(Testing::eventually([&] { return again.renderings() == 1; }));
    EXPECT_EQ(pictures(*again.document()), 1);
    // Still the two calls from the first preview, so a refusal is remembered like a drawing and
    // its source is not tried again.
    EXPECT_EQ(drawn.size(), 2);
}

// Each quote draws one bar beside all it holds, however deep the quotes and however many.
TEST(MarkdownPreview, QuoteBarsStandBesideTheirTextOnePerQuote) {
    QString thirty;
    for (int block = 0; block < 30; ++block)
        thirty += QString(16, u'>') + QStringLiteral(" Paragraph %1.\n\n").arg(block);
    const CodeTheme colors = theme();
    const QColor rule = color(colors.foreground, 0.16);
    // The first case has three quotes: the one around "a", "b" and "after", the one inside it, and
    // the separate one around "c". In the second, blank lines keep the 30 paragraphs in quotes of
    // their own, each 16 deep, which makes 480 bars. The third is one paragraph of 26,000
    // characters laid out as several blocks, which must still share a single bar.
    const struct {
        const char* name;
        QString markdown;
        qsizetype bars;
    } cases[] = {
        {"two quotes, one inside", "> a\n>\n> > b\n>\n> after\n\n> c\n", 3},
        {"thirty blocks 16 deep", thirty, 30 * 16},
        {"a paragraph going on in blocks", "> " + QStringLiteral("words of a long paragraph ").repeated(1000) + "\n",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::FakeMainExecutor clock;
        MarkdownPreview preview(clock);
        preview.resize(720, 600);
        preview.update({c.markdown, colors, "/p", nullptr, {}});
        ASSERT_TRUE(Testing::eventually([&] { return preview.renderings() == 1; }));
        const QTextDocument& document = *preview.document();
        const double inset = document.rootFrame()->frameFormat().leftMargin();
        const QList<MarkdownPreview::DrawnBar> bars = MarkdownPreview::quoteBars(document, 0, 1e9);
        ASSERT_EQ(bars.size(), c.bars);
        for (const MarkdownPreview::DrawnBar& bar : bars) {
            EXPECT_EQ(bar.color, rule);
            EXPECT_EQ(bar.rect.width(), QuoteBar::width);
            EXPECT_GT(bar.rect.height(), 0);
        }
        // Every text in a quote has a bar of each of its quotes beside it, left of the text.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            if (block.text().isEmpty()) continue;
            const QRectF text = document.documentLayout()->blockBoundingRect(block);
            for (const QuoteBar& quote : QuoteBar::of(block.blockFormat())) {
                // A bar belongs to this quote if its left edge is where the quote says, it reaches
                // from the top of the text to its bottom, and it ends before the text's margin
                // begins.
                const auto beside = std::count_if(bars.begin(), bars.end(), [&](const MarkdownPreview::DrawnBar& bar) {
                    return bar.rect.left() == inset + quote.left && bar.rect.top() <= text.top() &&
                           bar.rect.bottom() >= text.bottom() &&
                           bar.rect.right() <= inset + block.blockFormat().leftMargin();
                });
                // None would mean a gap beside the text; two would mean that the same quote was
                // drawn more than once over it.
                EXPECT_EQ(beside, 1) << block.text().toStdString();
            }
        }
        // Only what is in sight is looked at: a window on the middle has the bars of its quotes.
        const QTextBlock middle = document.findBlockByNumber(document.blockCount() / 2);
        const QRectF seen = document.documentLayout()->blockBoundingRect(middle);
        // The window is widened far to both sides, so that only height decides, and by one pixel
        // above and below for rounding. A bar that lies wholly outside the window is an error.
        for (const MarkdownPreview::DrawnBar& bar : MarkdownPreview::quoteBars(document, seen.top(), seen.bottom()))
            EXPECT_TRUE(bar.rect.intersects(seen.adjusted(-1e6, -1, 1e6, 1)));
    }
}

// What is drawn beside the text starts from the block at the top of the view, found by halving:
// the text system's hit test read every block after a point between two. Every point, in a
// block, between two, above the first or past the last, finds what reading every block finds.
TEST(MarkdownPreview, TheBlockAtAPlaceIsTheLastWhoseTopIsAtOrAboveIt) {
    QString markdown;
    for (int part = 0; part < 40; ++part)
        markdown += QStringLiteral("## Part %1\n\nA paragraph with room below it.\n\n| a | b |\n|---|---|\n| 1 | 2 "
                                   "|\n\n---\n\n")
                        .arg(part);
    Platform::FakeMainExecutor clock;
    ShownPreview shown(clock, "#fff", 600, {markdown, theme(), "/p", nullptr, {}});
    MarkdownPreview& preview = shown.preview;
    ASSERT_TRUE(Testing::eventually([&] { return preview.renderings() == 1 && !preview.isFilling(); }));
    const QTextDocument& document = *preview.document();
    const QAbstractTextDocumentLayout& layout = *document.documentLayout();
    const double height = layout.documentSize().height();
    // The slow answer to compare with. It starts from the first block, so a place above all text
    // gives that one, and each later match replaces the one before. Blocks inside tables are
    // passed over, so for a place within a table it gives the last block ahead of it.
    const auto byReading = [&](double y) {
        QTextBlock found = document.begin();
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            if (layout.blockBoundingRect(block).top() <= y &&
                document.frameAt(block.position()) == document.rootFrame())
                found = block;
        return found;
    };
    // Begins above the first block and goes on past the last, in steps small enough to land
    // between blocks as well as in them.
    for (double y = -20; y < height + 20; y += 3) {
        const QTextBlock found = MarkdownPreview::blockAtOrAbove(document, y);
        const QTextBlock expected = byReading(y);
        // Inside a table the cells of a row stand side by side: any of its blocks will do.
        if (document.frameAt(found.position()) != document.rootFrame()) {
            EXPECT_LE(layout.blockBoundingRect(found).top(), y);
            // The expected block lies before the table here, so a cell found inside the table must
            // come at or after it in the text, and by the check above may not begin below the
            // place.
            EXPECT_GE(found.position(), expected.position()) << y;
            continue;
        }
        EXPECT_EQ(found.blockNumber(), expected.blockNumber()) << y;
    }
}

// Deep quotes, an alert and nested pictures, links and emphasis read as what they are.
TEST(MarkdownPreview, DeepQuotesAndNestedInlinesAsTheReaderSeesThem) {
    // Forty pictures, each the text of the next one out, so that only the innermost words are left
    // to show.
    const QString nestedPictures = QString("![").repeated(40) + "the innermost words" + QString("](u)").repeated(40);
    const QString markdown = QString(">").repeated(16) + " Sixteen quotes deep, one line.\n\n" +
                             QString(">").repeated(4) + " Four deep\n>>>>\n>>>> with a second paragraph.\n\n" +
                             "> [!WARNING]\n> An alert in a quote.\n>\n> > and a quote inside it\n\n" +
                             "> ## A heading in a quote\n>\n> | a table | in a quote |\n> |---|---|\n> | 1 | 2 |\n\n" +
                             "A picture inside forty pictures: " + nestedPictures + "\n\n" + "[A link around " +
                             nestedPictures + "](https://example.com)\n\n" + QString("**").repeated(30) +
                             "thirty strong emphases" + QString("**").repeated(30) + "\n";
    for (const auto& [colors, background, name] : looks()) {
        Platform::FakeMainExecutor clock;
        ShownPreview shown(clock, background, 640, {markdown, colors, "/p", nullptr, {}});
        MarkdownPreview& preview = shown.preview;
        ASSERT_TRUE(Testing::eventually([&] { return preview.renderings() == 1; }));
        // Apart from the rendering itself, this is all that is asserted: some quote bar within the
        // first 640 pixels. How the nesting looks is left to the snapshots.
        EXPECT_FALSE(MarkdownPreview::quoteBars(*preview.document(), 0, 640).isEmpty());
        shown.snap(QStringLiteral("markdown-deep-%1").arg(name));
    }
}

namespace {

// Paragraphs, a table and a code block, as a long README has them, and a last line.
QString manyBlocks(int sections) {
    QString text;
    for (int section = 0; section < sections; ++section)
        text += QStringLiteral("Words of part %1.\n\n| a | b |\n|---|---|\n| %1 | x |\n\n```\ncode %1\n```\n\n")
                    .arg(section);
    return text + QStringLiteral("The end.");
}

}  // namespace

// The formats of the document's boxes and of their first cells, in text order.
QList<QTextFormat> boxFormats(const QTextDocument& document) {
    QList<QTextFormat> formats;
    // Only boxes directly under the root are listed. A code block gives one format and a table
    // two, so a box of the wrong kind shows up in the comparison as well as one with a wrong
    // format.
    for (QTextFrame* box : document.rootFrame()->childFrames()) {
        formats << box->frameFormat();
        if (const auto* table = qobject_cast<QTextTable*>(box)) formats << table->cellAt(0, 0).format();
    }
    return formats;
}

// The rendering goes in a block or box a turn, each behind what was posted before it; a long
// code block a stretch of its lines a turn.
TEST(MarkdownPreview, ARenderingGoesInInSlicesWithEventsBetweenThem) {
    QString longCode = QStringLiteral("```\n");
    // The code block alone has 600 lines, so it has to be divided too, and not just put in whole
    // as one block of the text.
    for (int line = 0; line < 600; ++line) longCode += QStringLiteral("code line %1\n").arg(line);
    const QString markdown = longCode + QStringLiteral("```\n\n") + manyBlocks(400);
    Platform::FakeMainExecutor clock;
    MarkdownPreview preview(clock);
    preview.resize(500, 300);
    preview.show();
    // With no time allowed, a slice ends after the least it can do. This spreads the filling over
    // many turns, so the test can catch it half way however fast the machine is.
    preview.setSliceWork(std::chrono::nanoseconds(0));
    preview.update({markdown, theme(), "/p", nullptr, {}});
    ASSERT_TRUE(Testing::eventually([&] { return preview.renderings() == 1; }));
    ASSERT_TRUE(preview.isFilling()) << "only the first screens are in";
    EXPECT_NE(lines(*preview.document()).back(), "The end.");
    // The first part shown must be more than two views high, so the reader has something to scroll
    // while the rest goes in.
    EXPECT_GT(preview.document()->documentLayout()->documentSize().height(), 2 * preview.viewport()->height());
    // Checks that events get their turn. When the event is posted, one slice may already be queued
    // ahead of it, hence `before + 1`; a second one would mean that slices push in front of
    // waiting events.
    for (int round = 0; round < 3; ++round) {
        const int before = preview.slices();
        std::optional<int> seen;
        QObject receiver;
        QMetaObject::invokeMethod(&receiver, [&] { seen = preview.slices(); }, Qt::QueuedConnection);
        ASSERT_TRUE(Testing::eventually([&] { return seen.has_value(); }));
        EXPECT_LE(*seen, before + 1) << "a slice ran after the event was posted, before it";
    }
    ASSERT_TRUE(Testing::eventually([&] { return !preview.isFilling(); }));
    EXPECT_GT(preview.slices(), 3);
    // The same text rendered in one go by the test helper. Text, run formats, block formats and
    // box formats are all compared, because a seam between two slices could keep the words and
    // still lose a margin or a box.
    const auto whole = render(markdown);
    EXPECT_EQ(preview.document()->toRawText(), whole->toRawText()) << "the same text in the same places";
    const QList<Piece> shown = runs(*preview.document());
    const QList<Piece> expected = runs(*whole);
    // Has to stop the test here, since the loop below uses the same index in both lists.
    ASSERT_EQ(shown.size(), expected.size());
    for (qsizetype at = 0; at < shown.size(); ++at) {
        EXPECT_EQ(shown[at].format, expected[at].format) << at;
        EXPECT_EQ(shown[at].block.blockFormat(), expected[at].block.blockFormat()) << at;
    }
    EXPECT_EQ(boxFormats(*preview.document()), boxFormats(*whole));
}

// Showing a document, or showing it at another width, makes the text system lay all of it out
// again: a new rendering is shown before laying it out has taken long, the reader kept at their
// place as it grows back there, and a text long to lay out goes in again at a new width instead.
TEST(MarkdownPreview, ANewRenderingOrWidthIsNeverLaidOutWholeInOneTurn) {
    QString markdown;
    for (int paragraph = 0; paragraph < 2'000; ++paragraph)
        markdown += QStringLiteral("%1 %2\n\n").arg(paragraph).arg(QStringLiteral("word ").repeated(40));
    Platform::FakeMainExecutor clock;
    MarkdownPreview preview(clock);
    preview.resize(600, 300);
    preview.show();
    preview.setSliceWork(std::chrono::nanoseconds(0));
    // Any text takes long to lay out.
    preview.setPlaceWork(std::chrono::nanoseconds(0));
    preview.update({markdown, theme(), "/p", nullptr, {}});
    // Two renderings, the first blocks and then the whole, have to be over before the scroll bar's
    // maximum is the final one and its middle is worth remembering.
    ASSERT_TRUE(Testing::eventually([&] { return preview.renderings() == 2 && !preview.isFilling(); }));
    QScrollBar& bar = *preview.verticalScrollBar();
    bar.setValue(bar.maximum() / 2);
    const int place = bar.value();
    // Turn by turn, each posted behind the last slice, until the whole is in: each document is
    // shown, and laid out again, before it is long.
    const auto fillsInBoundedSteps = [&](const auto& isWhole) {
        // Lets one queued event through per turn and looks at the document whenever the count of
        // renderings has risen: at that moment it may hold at most `sliceLength` characters, and
        // the rest must come in later slices. The number of turns is limited so that a preview
        // that never finishes fails the test instead of hanging it.
        int renderings = preview.renderings();
        for (int turn = 0; turn < 100'000; ++turn) {
            if (!preview.isFilling() && isWhole()) return true;
            bool ran = false;
            QObject receiver;
            QMetaObject::invokeMethod(&receiver, [&] { ran = true; }, Qt::QueuedConnection);
            if (!Testing::eventually([&] { return ran; })) return false;
            if (preview.renderings() == renderings) continue;
            renderings = preview.renderings();
            EXPECT_LE(preview.document()->characterCount(), DocumentCopy::sliceLength);
        }
        return false;
    };
    // The new first line and the 2,000 paragraphs. The line count tells the whole text from a
    // first part that has finished filling.
    const auto isWhole = [&] { return lines(*preview.document()).size() == 2'001; };

    preview.update({QStringLiteral("A new first line.\n\n") + markdown, theme(), "/p", nullptr, {}});
    clock.advance(MarkdownPreview::renderDelay);
    ASSERT_TRUE(fillsInBoundedSteps(isWhole));
    // The place is compared as a scroll value in pixels, not as a paragraph. It can only be
    // restored once the document has grown back beyond that height.
    EXPECT_EQ(bar.value(), place) << "the reader is where they were";
    EXPECT_EQ(lines(*preview.document()).front(), "A new first line.");

    const double width = preview.document()->textWidth();
    preview.resize(400, 300);
    // The text counts as long to lay out, so the new width is not applied within `resize`. It
    // takes effect with the rendering that follows the delay.
    EXPECT_EQ(preview.document()->textWidth(), width) << "not laid out again in this turn";
    clock.advance(MarkdownPreview::renderDelay);
    ASSERT_TRUE(fillsInBoundedSteps(
        [&] { return isWhole() && preview.document()->textWidth() == preview.viewport()->width(); }));

    // Left with its own limits for what is long to lay out, so a one-line text follows the new
    // width at once, without the clock being advanced.
    MarkdownPreview small(clock);
    small.resize(600, 300);
    small.show();
    small.update({"A short text.", theme(), "/p", nullptr, {}});
    ASSERT_TRUE(Testing::eventually([&] { return small.renderings() == 1 && !small.isFilling(); }));
    small.resize(400, 300);
    EXPECT_EQ(small.document()->textWidth(), small.viewport()->width()) << "a short text at once";
}

// The text system makes no progress laying out lines past 8,388,607 pixels down: a text that
// tall ends with a note, and pictures that would take it there are left out.
TEST(MarkdownPreview, ATextTooTallToLayOutEndsWithANoteAndPicturesStayWithinIt) {
    const double ceiling = 8'388'607;
    QString headings;
    // Each heading's text is its number, so the last one would read "139999"; that it is missing
    // below shows that the text really was cut short.
    for (int heading = 0; heading < 140'000; ++heading) headings += QStringLiteral("### %1\n").arg(heading);
    for (const auto& [colors, background, name] : looks()) {
        ShownPreview page(Platform::MainExecutor::main(), background, 400, {headings, colors, "/p", nullptr, {}});
        MarkdownPreview& tall = page.preview;
        ASSERT_TRUE(Testing::eventually([&] { return tall.renderings() == 2 && !tall.isFilling(); }));
        const QStringList shown = lines(*tall.document());
        EXPECT_EQ(shown.front(), "0");
        EXPECT_EQ(shown.back(), MarkdownPreview::tooTallNote());
        EXPECT_FALSE(shown.contains("139999"));
        const double height = tall.document()->documentLayout()->documentSize().height();
        // The cut comes after `heightLimit` has been passed, so the height lies between the two
        // values. That limit has to stay far enough below the ceiling for the last block put in
        // and the note after it.
        EXPECT_GT(height, MarkdownPreview::heightLimit);
        EXPECT_LT(height, ceiling);
        tall.verticalScrollBar()->setValue(tall.verticalScrollBar()->maximum());
        page.snap(QStringLiteral("markdown-too-tall-%1").arg(name));
    }

    // Two pictures a pixel wide and 20,000 high, 500 times: ten million pixels of them.
    QTemporaryDir folder;
    // At a width of 1 the picture always fits the column and is never scaled down, so it keeps its
    // full height of 20,000.
    QImage line(1, 20'000, QImage::Format_RGB32);
    line.fill(Qt::red);
    ASSERT_TRUE(line.save(folder.filePath("a.png")));
    ASSERT_TRUE(line.save(folder.filePath("b.png")));
    QString markdown = QStringLiteral("A gallery of lines.\n\n");
    for (int picture = 0; picture < 500; ++picture)
        markdown += QStringLiteral("![%1](%2.png)\n\n").arg(picture).arg(picture % 2 ? "b" : "a");
    markdown += QStringLiteral("The end.");
    MarkdownPreview gallery;
    gallery.resize(500, 400);
    const auto host = std::make_shared<CountingHost>();
    gallery.update({markdown, theme(), folder.path(), host, {}});
    ASSERT_TRUE(Testing::eventually([&] { return pictures(*gallery.document()) > 0 && !gallery.isLoadingPictures(); }));
    // At 20,000 each, 419 pictures would already take 8,380,000 of the 8,388,607 pixels, so all
    // 500 cannot be in. The lower bound of 200, about 4,000,000 pixels, catches a preview that
    // gives up on pictures far too early.
    EXPECT_LT(pictures(*gallery.document()), 500);
    EXPECT_GT(pictures(*gallery.document()), 200);
    EXPECT_LT(gallery.document()->documentLayout()->documentSize().height(), ceiling);
    EXPECT_EQ(lines(*gallery.document()).back(), "The end.") << "the text is all there";
}

TEST(MarkdownPreview, AClosedPreviewsWorkStops) {
    auto preview = std::make_unique<MarkdownPreview>();
    preview->resize(500, 300);
    // Keeps the filling going over many turns, so that the preview can be closed in the middle of
    // it.
    preview->setSliceWork(std::chrono::nanoseconds(0));
    preview->update({manyBlocks(400), theme(), "/p", nullptr, {}});
    ASSERT_TRUE(Testing::eventually([&] { return preview->renderings() == 1; }));
    ASSERT_TRUE(preview->isFilling());
    // A QPointer turns null when its object is deleted, so the document can be followed after the
    // preview that showed it is gone.
    const QPointer<QTextDocument> shown = preview->document();
    preview.reset();
    // The next slice was posted; it finds the view gone.
    bool passed = false;
    QObject receiver;
    // Posted after the slice that was already waiting, so by the time this has run that slice has
    // had its turn without its preview.
    QMetaObject::invokeMethod(&receiver, [&] { passed = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(Testing::eventually([&] { return passed; }));
    // Waited for rather than checked at once, since the document may be freed over later turns and
    // not within `reset`.
    EXPECT_TRUE(Testing::eventually([&] { return shown.isNull(); })) << "the shown text is taken apart and freed";
}

// Many pictures of few sources: each source gathered once, read once, put in in one pass.
TEST(MarkdownPreview, ManyPicturesOfFewSourcesAreGatheredOncePerSource) {
    QTemporaryDir folder;
    const QStringList sources{"a.png", "b.png", "c.png"};
    for (const QString& source : sources) writePicture(folder.filePath(source));
    QString markdown = QStringLiteral("An ordinary line.\n\n");
    // The sources take turns, so neighbouring pictures never share one. Grouping only runs of
    // equal sources would not bring the reads down to three.
    for (int picture = 0; picture < 20'000; ++picture)
        markdown += QStringLiteral("![%1](%2) ").arg(picture).arg(sources[picture % 3]);
    markdown += QStringLiteral("\n\n```mermaid\ngraph TD\n```\n\nThe end.");
    int drawings = 0;
    MermaidRenderer renderer([&](const QString&, bool) {
        ++drawings;
        // Refused without a message, so the note below ends after "diagram" with no colon and no
        // reason.
        const MermaidRenderer::Outcome refused =
            MermaidRenderer::Failure{MermaidRenderer::Failure::Reason::invalid, {}};
        return QtFuture::makeReadyFuture(refused);
    });
    const auto host = std::make_shared<CountingHost>();
    MarkdownPreview preview;
    ChatDiagramEnvironment::setRenderer(preview, &renderer);
    preview.resize(500, 400);
    preview.update({markdown, theme(), folder.path(), host, {}});
    ASSERT_TRUE(Testing::eventually([&] { return pictures(*preview.document()) == 20'000; }));
    // One read per file for 20,000 pictures.
    EXPECT_EQ(host->reads, 3);
    EXPECT_TRUE(
        Testing::eventually([&] { return preview.document()->toPlainText().contains("Couldn't draw this diagram."); }));
    EXPECT_EQ(drawings, 1);
    // Looks at a rendering with no pictures loaded. A format of its own for each placeholder would
    // give 20,000 of them instead of fewer than 100.
    EXPECT_LT(render(markdown)->allFormats().size(), 100) << "placeholders share their formats";
    EXPECT_EQ(lines(*preview.document()).back(), "The end.") << "the note and pictures in their places";
    EXPECT_TRUE(lines(*preview.document()).contains("graph TD"));
}

// A README whose links follow thousands of pictures left open: the parser would take the
// square of them, so the file is shown as it stands.
TEST(MarkdownPreview, TextTheParserWouldBeBusyWithIsShownAsItsSourceAndSaysSo) {
    // 5,000 openings followed by 5,000 links: if every link looked back over every opening, that
    // would be 25,000,000 steps.
    const QString markdown = QStringLiteral("# Gallery\n\nGenerated, all on one line:\n\n") +
                             QStringLiteral("![").repeated(5000) + QStringLiteral("[a](u)").repeated(5000) +
                             QStringLiteral("\n\n*The end.*\n");
    for (const auto& [colors, background, name] : looks()) {
        ShownPreview page(Platform::MainExecutor::main(), background, 400, {markdown, colors, "/p", nullptr, {}});
        const MarkdownPreview& preview = page.preview;
        // The number of renderings does not matter here, only that one has been shown and has
        // finished going in.
        ASSERT_TRUE(Testing::eventually([&] { return preview.renderings() >= 1 && !preview.isFilling(); }));
        const QStringList shown = lines(*preview.document());
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.front(), "This text holds runs of brackets or marks that would keep the Markdown parser busy "
                                 "too long, so it is shown as its source.");
        // The "#" here and the asterisks checked below are still in the text, which shows that the
        // source was put in unparsed, not just given a note.
        EXPECT_TRUE(shown.contains("# Gallery"));
        EXPECT_EQ(shown.back(), "*The end.*");
        page.snap(QStringLiteral("markdown-text-source-%1").arg(name));
    }
}

// Every box in a text makes each later edit of it cost the text system more: past
// `boxedLength` characters or `mostBoxes` boxes, tables are shown as their source and code
// without its box, under one note.
TEST(MarkdownPreview, PastTheBoxedLengthOrCountTablesAreSourceAndCodeHasNoBox) {
    const QString table = QStringLiteral("| name | size |\n|---|--:|\n| a.c | 10 |\n\n");
    const QString code = QStringLiteral("```cpp\nint main() { return 0; }\n```\n\n");
    QString longText = table + code;
    const QString words = QStringLiteral("Words of a long text, part %1.\n\n");
    // Counts the template's length, with "%1" as two characters. The ten one-digit parts come out
    // one shorter, but the table and code in front more than make up for it, so the text always
    // passes `boxedLength`.
    for (int part = 0; part * words.size() < boxedLength; ++part) longText += words.arg(part);
    // The table, the code and `mostBoxes - 2` more tables make exactly `mostBoxes`. All of these
    // keep their boxes, and the first one after them is over the limit.
    const QString manyBoxes = table + code + table.repeated(mostBoxes - 2);
    const struct {
        const char* name;
        QString before;
        int boxes;
        QString note;
    } cases[] = {
        {"length", longText, 2,
         "From here on, tables are shown as their source and code without its box: the text is too long for more "
         "of them."},
        {"count", manyBoxes, mostBoxes,
         "From here on, tables are shown as their source and code without its box: the text has too many of "
         "them."},
    };
    for (const auto& limit : cases) {
        SCOPED_TRACE(limit.name);
        const QString markdown =
            limit.before + QStringLiteral("Past the limit:\n\n") + table + code + table + QStringLiteral("The end.");
        for (const auto& [colors, background, name] : looks()) {
            ShownPreview page(Platform::MainExecutor::main(), background, 400, {markdown, colors, "/p", nullptr, {}});
            MarkdownPreview& preview = page.preview;
            ASSERT_TRUE(Testing::eventually(
                [&] { return !preview.isFilling() && preview.document()->toPlainText().endsWith("The end."); }));
            const QTextDocument& document = *preview.document();
            EXPECT_EQ(document.rootFrame()->childFrames().size(), limit.boxes) << "the tables and code before it";
            const QStringList shown = lines(document);
            // Three tables and code blocks follow the limit, but the note stands once, before the
            // first of them.
            EXPECT_EQ(shown.count(limit.note), 1);
            // A table that is shown as one has its cells on lines of their own, so the ones before
            // the limit do not match this source line.
            EXPECT_EQ(shown.count("| a.c | 10 |"), 2) << "both tables past the limit as their source";
            // The search starts from the note because the same code also stands before the limit,
            // in a box, and would be found first.
            const QTextBlock unboxed =
                document.findBlock(document.find("int main", document.find(limit.note)).position());
            EXPECT_EQ(document.frameAt(unboxed.position()), document.rootFrame());
            EXPECT_EQ(unboxed.blockFormat().background().color(),
                      color(colors.foreground, colors.isDark ? 0.07 : 0.05));
            EXPECT_EQ(shown.back(), "The end.");
            const QTextBlock noted = document.find(limit.note).block();
            // Puts the note 60 pixels below the top of the view, so the snapshot shows a little of
            // what comes before it.
            preview.verticalScrollBar()->setValue(int(document.documentLayout()->blockBoundingRect(noted).top()) - 60);
            page.snap(QStringLiteral("markdown-past-boxes-%1-%2").arg(limit.name, name));
        }
    }
}

TEST(MarkdownPreview, ATableShownAsItsSourceSaysSo) {
    // The last row of the short table gives only its first cell. It must still become a table, so
    // that the source form further down can only come from the size of the long one.
    QString markdown =
        QStringLiteral("## Results\n\nA short one, a row short:\n\n| name | size | kind |\n|---|--:|---|\n| a.c | 10 | "
                       "source |\n| b.c |\n\n"
                       "The full run, generated:\n\n| run | a | b | c | d | e |\n|---|--:|--:|--:|--:|--:|\n");
    // 90 rows and the header make 91 rows of 6 cells, 546 in all and so just over the 500 that the
    // note names.
    for (int run = 1; run <= 90; ++run)
        markdown +=
            QStringLiteral("| %1 | %2 | %3 | 0.%4 | yes | - |\n").arg(run).arg(run * 7).arg(run * 13).arg(run % 10);
    for (const auto& [colors, background, name] : looks()) {
        ShownPreview page(Platform::MainExecutor::main(), background, 640, {markdown, colors, "/p", nullptr, {}});
        const MarkdownPreview& preview = page.preview;
        ASSERT_TRUE(Testing::eventually([&] { return preview.renderings() == 1 && !preview.isFilling(); }));
        const QStringList shown = lines(*preview.document());
        EXPECT_TRUE(shown.contains("This table has over 500 cells, so it is shown as its source."));
        EXPECT_TRUE(shown.contains("| run | a | b | c | d | e |"));
        EXPECT_TRUE(qobject_cast<QTextTable*>(preview.document()->frameAt(preview.document()->find("a.c").position())))
            << "the short one is a table";
        page.snap(QStringLiteral("markdown-table-source-%1").arg(name));
    }
}

// A changelog another program appends to: the shown text stays, its end replaced by a
// rendering of the blocks the addition changed, the reader where they were, and it is the
// same as the whole text rendered afresh. An addition that reaches further back renders whole.
TEST(MarkdownPreview, AnAppendedTextGoesOnTheShownOne) {
    const QString sections = changelogSections(400);
    struct Case {
        QString name;
        QString end;
        QString added;
        bool goesOn;
    };
    // Each case is the end of the shown text, what is added, and whether the same document is
    // kept. It is not when the addition changes what is already there: "Half of" has no line end
    // and so goes on in the same line, "#" is an empty heading until "x" makes it part of the
    // paragraph above, and a new link definition turns an earlier "[there]" into a link.
    const Case cases[] = {
        {"a section after a list", "- Last\n\n", "## 9.0.0\n\n- Appended\n\n", true},
        {"a section after a heading", "## 1.0.0\n", "\n- Appended\n", true},
        {"an open code fence", "```\ncode 1\n", "code 2\n```\n\nAfter.\n", true},
        {"a code block after a heading", "## Code\n\n", "```\ncode\n```\n", true},
        {"a code block after a paragraph", "Words.\n\n", "```\ncode\n```\n", true},
        {"a paragraph after a code block", "```\ncode\n```\n\n", "Words.\n", true},
        {"a paragraph going on", "Half of\n", "a paragraph.\n", true},
        {"an unfinished line going on", "Half of", " a line.\n", false},
        {"a list going on", "- one\n\n", "- two\n", true},
        {"a quote then a paragraph", "> quoted\n\n", "Words.\n", true},
        {"a repeated heading", "## 1.0.0\n\n", "## 1.0.0\n", true},
        {"lines ended by carriage returns", "A.\r\rB.\n\nLast.\n\n", "More.\n", true},
        {"a line that began a heading going on as text", "Words\n#", "x\n", false},
        {"a link defined before", "[there]: /somewhere\n\nWords.\n\n", "See [there].\n", true},
        {"a link definition for earlier text", "See [there].\n\n", "[there]: /somewhere\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Platform::FakeMainExecutor clock;
        MarkdownPreview preview(clock);
        preview.resize(600, 400);
        preview.show();
        preview.update({sections + c.end, theme(), "/p", nullptr, {}});
        ASSERT_TRUE(Testing::eventually([&] { return !preview.isRendering() && !preview.isFilling(); }));
        QScrollBar& bar = *preview.verticalScrollBar();
        // Half way down, well above the end that is replaced, so any movement of the view would
        // come from the update itself.
        bar.setValue(bar.maximum() / 2);
        const int place = bar.value();
        const QTextDocument* shown = preview.document();
        const int renderings = preview.renderings();
        preview.update({sections + c.end + c.added, theme(), "/p", nullptr, {}});
        clock.advance(MarkdownPreview::renderDelay);
        // The addition counts as a rendering too. Waiting for the count to rise first keeps the
        // flags from being read before the new work has begun.
        ASSERT_TRUE(Testing::eventually(
            [&] { return preview.renderings() > renderings && !preview.isRendering() && !preview.isFilling(); }));
        // Compares which document is shown, not what it says: the same object means its end was
        // replaced in place, another one means that the text was rendered whole.
        EXPECT_EQ(preview.document() == shown, c.goesOn);
        EXPECT_EQ(bar.value(), place);

        // A fresh preview of the full text at the same size, shown like the first, so that any
        // difference comes from the addition and not from the layout. Its first input needs no
        // advance of the clock.
        MarkdownPreview whole(clock);
        whole.resize(600, 400);
        whole.show();
        whole.update({sections + c.end + c.added, theme(), "/p", nullptr, {}});
        ASSERT_TRUE(Testing::eventually([&] { return !whole.isRendering() && !whole.isFilling(); }));
        // An empty answer means no difference. It is compared as a std::string so that a failure
        // prints the difference in readable form.
        EXPECT_EQ(firstDifference(*preview.document(), *whole.document()).toStdString(), "");
    }
}
