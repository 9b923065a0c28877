#pragma once

#include "Files/Editor/DocumentCopy.h"
#include "Files/Editor/MarkdownRenderer.h"
#include "Files/Editor/PositionShifts.h"
#include "Platform/Async/MainExecutor.h"
#include "TolvaCore/Git/WorkspaceHost.h"
#include "TolvaCore/TextLink.h"
#include "TolvaUI/Chat/MermaidRenderer.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QPixmap>
#include <QTextBrowser>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class FindBar;

// A Markdown file as rendered, read-only text: rendered off the main thread, put in without
// moving the reader's place, pictures read through the project's host, diagrams drawn by the
// window's diagram renderer, in-document anchors scrolled to and every other link handed to
// `openLink`. Main thread only.
class MarkdownPreview final : public QTextBrowser {
    Q_OBJECT
public:
    struct Input {
        QString markdown;
        CodeTheme theme;
        QString directory;  // holds the file; relative picture paths start here
        std::shared_ptr<WorkspaceHost> host;
        std::function<void(const TextLink&)> openLink;
        // The project's folder: pictures outside it are not read. Empty: the directory.
        QString root = {};
    };

    static constexpr std::chrono::milliseconds renderDelay{150};
    // A longer text shows its first blocks of about this many characters before the rest.
    static constexpr qsizetype headLength = 20'000;
    static constexpr qint64 pictureLimit = 20 * 1024 * 1024;
    // Pictures read and decoded at once: a README can name them by the hundred thousand.
    static constexpr int picturesInFlight = 64;
    // Decoded pictures kept, in bytes: a screen's worth many times over; the rest are decoded
    // again when they are drawn.
    // Pictures decoded at once: decoding a large one takes all its pixels for a while, and a
    // README of them decoded together would keep the window's thread from its processor.
    static constexpr int decodesAtOnce = 2;
    static constexpr qsizetype keptPictureBytes = 96 * 1024 * 1024;
    // The work of one turn putting a rendering in place, after the reader's first screens.
    static constexpr std::chrono::milliseconds sliceWork{4};
    // The text system places lines in whole 64ths of a pixel and makes no more progress past
    // 8,388,607 pixels down: a rendering stops going in once it is this tall, with a note, and
    // pictures that would take it past this are left out. A turn's copy adds a bounded step.
    static constexpr double heightLimit = 5'000'000;
    // The text system lays a document out again whole once it is shown, or shown at another
    // width, in steps of up to 200,000 characters: a rendering is put in place once copying it
    // in, laid out, has taken this long, and a text that took longer is copied in again at a
    // new width rather than laid out again at once.
    static constexpr std::chrono::milliseconds placeWork{30};
    static QString tooTallNote();

    explicit MarkdownPreview(Platform::MainExecutor& executor = Platform::MainExecutor::main(),
                             QWidget* parent = nullptr);
    ~MarkdownPreview() override;

    void update(Input input);

    // The file a picture source names, or none for web pictures, inline data and empty sources.
    // The picture's path, none for an address or a path outside `root`.
    static std::optional<QString> imagePath(const QString& source, const QString& directory, const QString& root);
    // A picture's shown size: its own, or scaled down to the width available.
    static QSizeF fittedSize(const QSizeF& picture, std::optional<double> containerWidth);
    // The text's side inset in a view of that width: a centred column of at most 860.
    static double sideInset(double width);
    struct DrawnBar {
        QRectF rect;
        QColor color;
        friend bool operator==(const DrawnBar&, const DrawnBar&) = default;
    };
    // The bars of the quotes beside the text between `top` and `bottom`, in the document's
    // coordinates: one per quote and stretch of it, however deep the quotes.
    static QList<DrawnBar> quoteBars(const QTextDocument& document, double top, double bottom);
    // The rules below the blocks between `top` and `bottom` (`BlockRule`), in the document's coordinates.
    static QList<DrawnBar> rules(const QTextDocument& document, double top, double bottom);
    // The last block laid out whose top is at or above `y`, found by halving: the text system's
    // own hit test reads every block after a point that falls between two.
    static QTextBlock blockAtOrAbove(const QTextDocument& document, double y);
    // Scrolls to the first heading whose anchor is the fragment, percent-decoded and lower-cased.
    void scrollToAnchor(const QString& fragment);
    // Renderings put in so far, whether one is being made, and whether pictures are still on
    // their way, for tests.
    int renderings() const { return renderings_; }
    bool isRendering() const { return renderingsMade_ > 0; }
    int renderingsUnderWay() const { return renderingsMade_; }
    bool isLoadingPictures() const { return !loading_.isEmpty() || (!copy_ && asked_ < sources_.size()); }
    // Turns spent putting renderings in place after their first screens, whether one is still
    // going in, and the work of a turn (none: one stretch of blocks a turn), for tests.
    int slices() const { return slices_; }
    bool isFilling() const { return copy_.has_value(); }
    void setSliceWork(std::chrono::nanoseconds work) { sliceWork_ = work; }
    void setPlaceWork(std::chrono::nanoseconds work) { placeWork_ = work; }
    // The bytes of decoded pictures kept, and their bound, for tests.
    qsizetype pictureBytes() const { return decoded_.totalCost(); }
    void setPictureBytes(qsizetype bytes) { decoded_.setMaxCost(bytes); }

    // The ranges of the text that carry each value of a character property, in text order.
    using Ranges = TextRanges;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void render();
    void renderAfter(std::chrono::milliseconds delay);
    void startRendering(int generation, const QString& markdown, const CodeTheme& theme, qsizetype longest);
    struct Rendering;
    // A text shown whole, and where its rendering can be taken up again once more is appended.
    struct Resumable {
        QString markdown;
        CodeTheme theme;
        MarkdownEnds ends;
    };
    void apply(const Rendering& rendering, const QString& markdown, const CodeTheme& theme);
    // Puts in place a rendering of the last blocks of a text appended to, in place of theirs.
    void goOn(const Rendering& rendering);
    void fill(int copy);
    void fillLater(int copy);
    bool isReadyToShow() const;
    void putInPlace();
    void keepReaderPlace();
    void dropCopy();
    void filled();
    void endShort(QTextDocument& document);
    QTextCharFormat noteFormat() const;
    void loadImages();
    // Asks for the next pictures in a turn of their own, once however many reads finish meanwhile.
    void loadImagesLater();
    void loadImage(const QString& source);
    void decodeImage(const QByteArray& data, const QString& path, const QString& source);
    void insertImage(const QString& path, QSize natural, const QString& source);
    // Decodes wait for their turn, `decodesAtOnce` running.
    void decodeInTurn(std::function<void()> start);
    void startDecodes();
    void decodeEnded();
    // Whether it is kept: one larger than the bound is not.
    bool keepDecoded(const QUrl& name, QImage picture);
    // What a rendering draws a picture of its text from: the decoded picture, or nothing while
    // one let go is decoded again.
    QVariant drawnPicture(const QUrl& name);
    qsizetype fitting(double height, qsizetype count) const;
    void loadDiagrams();
    void insertDiagram(const MermaidRenderer::Outcome& outcome, const QString& source);
    void applyInset(QTextDocument& document);
    void openClicked(const QUrl& link);

    std::optional<double> containerWidth() const;

    Platform::MainExecutor& executor_;
    FindBar* findBar_;
    Input input_;
    std::unique_ptr<QTextDocument> shown_;
    // The rendering going in, until it reaches past the reader's place and is shown.
    std::unique_ptr<QTextDocument> filling_;
    std::optional<DocumentCopy> copy_;
    // Where the reader was when a rendering was put in place before reaching it, kept through
    // the first screens of a long text and its whole.
    std::optional<int> readerPlace_;
    bool isHeadGoingIn_ = false;
    int copies_ = 0;
    int slices_ = 0;
    std::chrono::nanoseconds sliceWork_ = sliceWork;
    std::chrono::nanoseconds placeWork_ = placeWork;
    // What copying the shown text in took, laid out: about what laying it out again takes; and
    // what it took before the copy going onto its end.
    std::chrono::nanoseconds shownWork_{0};
    std::chrono::nanoseconds workBefore_{0};
    // The text shown, once all of it is in, and the one going in.
    std::shared_ptr<const Resumable> resumable_;
    std::shared_ptr<const Resumable> resumableGoingIn_;
    // Pictures and diagrams not yet in the shown text, and how its positions moved meanwhile.
    Ranges pictures_;
    Ranges diagrams_;
    std::shared_ptr<PositionShifts> shifts_;
    std::optional<std::pair<QString, CodeTheme>> rendered_;
    Platform::ScheduledAction delay_;
    int generation_ = 0;
    int renderings_ = 0;
    int renderingsMade_ = 0;
    std::function<void()> waitingRendering_;
    // Set when a newer text overtakes the rendering under way.
    std::shared_ptr<std::atomic<bool>> stopRendering_;
    // The input of the rendering under way, when it renders the whole text.
    std::optional<std::pair<QString, CodeTheme>> underWay_;
    // The sizes of the pictures read, by path.
    QHash<QString, QSize> pictureSizes_;
    struct Decoding {
        QString path;
        int side;
    };
    // What each picture put in is decoded from, by its name in the text.
    QHash<QUrl, Decoding> named_;
    QCache<QUrl, QPixmap> decoded_{keptPictureBytes};
    QSet<QUrl> decodingAgain_;
    std::deque<std::function<void()>> waitingDecodes_;
    int decodesRunning_ = 0;
    QSet<QString> loading_;
    bool isAskingLater_ = false;
    // Sources of the text shown or going in, and how many of them were looked up.
    QStringList sources_;
    qsizetype asked_ = 0;
};
