#include "Files/Editor/MarkdownPreview.h"

#include "Platform/Async/Background.h"
#include "Platform/Async/FutureWatch.h"
#include "TolvaUI/Controls/FindBar.h"
#include "TolvaUI/Controls/TextDisposal.h"
#include "TolvaUI/Pictures/PictureData.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/WindowTheme.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr double maximumColumn = 860;
constexpr double minimumInset = 28;
constexpr double insetHeight = 24;

// The ranges of the text that carry each value of the character property, in text order; a
// range runs on over the line break between blocks, as a diagram's lines do. One pass.
MarkdownPreview::Ranges rangesByValue(const QTextDocument& document, int property) {
    MarkdownPreview::Ranges ranges;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment piece = fragment.fragment();
            const QTextCharFormat format = piece.charFormat();
            if (!format.hasProperty(property)) continue;
            QList<std::pair<int, int>>& of = ranges[format.property(property).toString()];
            const bool follows = !of.isEmpty() && [&] {
                const int end = of.back().first + of.back().second;
                return end == piece.position() || (piece.position() == block.position() && end == piece.position() - 1);
            }();
            if (follows)
                of.back().second = piece.position() + piece.length() - of.back().first;
            else
                of.push_back({piece.position(), piece.length()});
        }
    return ranges;
}

// Whether the text is the earlier one with more appended, in the same theme.
bool goesOn(const QString& markdown, const CodeTheme& theme, const QString& earlier, const CodeTheme& earlierTheme) {
    return theme == earlierTheme && markdown.size() > earlier.size() && markdown.startsWith(earlier);
}

// The ranges before `from` as they stand in the text now, after the edits `shifts` counted.
MarkdownPreview::Ranges placedBefore(const MarkdownPreview::Ranges& ranges, const PositionShifts& shifts, int from) {
    MarkdownPreview::Ranges placed;
    for (auto source = ranges.cbegin(); source != ranges.cend(); ++source)
        for (const auto& [start, length] : source.value())
            if (const int at = int(shifts.current(start)); at < from) placed[source.key()].push_back({at, length});
    return placed;
}

// Takes the property off the range's text, keeping the rest of its formatting.
void clearProperty(QTextDocument& document, std::pair<int, int> range, int property) {
    const int end = range.first + range.second;
    QList<std::tuple<int, int, QTextCharFormat>> pieces;
    for (QTextBlock block = document.findBlock(range.first); block.isValid() && block.position() < end;
         block = block.next())
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment piece = fragment.fragment();
            const int from = std::max(piece.position(), range.first);
            const int to = std::min(piece.position() + piece.length(), end);
            if (from >= to) continue;
            QTextCharFormat format = piece.charFormat();
            if (!format.hasProperty(property)) continue;
            format.clearProperty(property);
            pieces.push_back({from, to, format});
        }
    QTextCursor cursor(&document);
    // One edit: the text system sorts out the changed blocks once, not once per piece.
    cursor.beginEditBlock();
    for (const auto& [from, to, format] : pieces) {
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
    cursor.endEditBlock();
}

// The block or box of the document's own frame that holds the block, its height, its format
// and the first block after it. Only the blocks up to the next one are laid out for it: the
// text system lays the rest out as it idles.
struct TopItem {
    double top = 0;
    double bottom = 0;
    QTextFormat format;
    QTextBlock next;
};

TopItem topItem(const QTextDocument& document, const QTextBlock& block) {
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    QTextFrame* frame = document.frameAt(block.position());
    if (frame == document.rootFrame()) {
        // The empty blocks the text system keeps around a box are drawn without height.
        const QTextBlockFormat format = block.blockFormat();
        if (format.lineHeightType() == QTextBlockFormat::FixedHeight && format.lineHeight() == 0)
            return {0, 0, format, block.next()};
        const QRectF bounds = layout->blockBoundingRect(block);
        return {bounds.top(), bounds.bottom(), format, block.next()};
    }
    while (frame->parentFrame() != document.rootFrame()) frame = frame->parentFrame();
    // A box runs from above its first cell's text to the room it keeps below, where the block
    // after it starts.
    const QTextFrameFormat format = frame->frameFormat();
    double top = layout->blockBoundingRect(document.findBlock(frame->firstPosition())).top();
    if (const auto* table = qobject_cast<const QTextTable*>(frame)) {
        const QTextTableCellFormat cell = table->cellAt(0, 0).format().toTableCellFormat();
        top -= cell.topPadding() + cell.topBorder();
    }
    const QTextBlock after = document.findBlock(frame->lastPosition() + 1);
    const double bottom = after.isValid() ? layout->blockBoundingRect(after).top() - format.bottomMargin()
                                          : layout->blockBoundingRect(document.lastBlock()).bottom();
    return {top, bottom, format, after};
}

// The longest side, in pixels, of a picture shown at that size.
int pixelSide(const QSizeF& shown, double ratio) {
    return int(std::ceil(std::max(shown.width(), shown.height()) * ratio));
}

// A picture's name in the text: its file and the side it is decoded at.
QUrl pictureName(const QString& path, int side) {
    return QUrl(QStringLiteral("markdown-picture:%1:").arg(side) + QString::fromLatin1(QUrl::toPercentEncoding(path)));
}

// Pictures are drawn from premultiplied pixels: converted once, off the main thread, not at each paint.
QImage drawable(QImage picture) {
    if (!picture.isNull())
        picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return picture;
}

// A rendering's text, drawing its pictures from what the preview keeps decoded. It names no
// file of its own to be looked up.
class PreviewDocument final : public QTextDocument {
public:
    explicit PreviewDocument(std::function<QVariant(const QUrl&)> picture) : picture_(std::move(picture)) {}

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        return type == ImageResource ? picture_(name) : QVariant();
    }

private:
    std::function<QVariant(const QUrl&)> picture_;
};

}  // namespace

// A rendering with its pictures and diagrams found, all off the main thread.
struct MarkdownPreview::Rendering {
    RenderedMarkdown rendered;
    Ranges diagrams;
    std::shared_ptr<PositionShifts> shifts;
};

MarkdownPreview::MarkdownPreview(Platform::MainExecutor& executor, QWidget* parent)
    : QTextBrowser(parent), executor_(executor),
      findBar_(new FindBar(*this, [this](int height) { setViewportMargins(0, height, 0, 0); })) {
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The width follows the view's in `resizeEvent`, which keeps a long text from being laid out again in one turn.
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    connect(this, &QTextBrowser::anchorClicked, this, &MarkdownPreview::openClicked);
}

MarkdownPreview::~MarkdownPreview() {
    delay_.cancel();
    dropCopy();
    // A README can name pictures by the hundred thousand, each in a list of its own: freeing
    // their table takes a good part of a second.
    Platform::letGoInBackground(std::move(pictures_));
    Platform::letGoInBackground(std::move(sources_));
    if (!shown_) return;
    // Letting go of it can resize the view, which then renders nothing again.
    shownWork_ = {};
    // Megabytes of laid-out text are taken apart a few milliseconds a turn once the view lets go.
    setExtraSelections({});
    setDocument(nullptr);
    TextDisposal::dispose(std::move(shown_));
}

void MarkdownPreview::update(Input input) {
    input_ = std::move(input);
    findBar_->applyTheme(input_.theme);
    render();
}

void MarkdownPreview::render() {
    if (rendered_ && rendered_->first == input_.markdown && rendered_->second == input_.theme) return;
    const bool isFirst = !rendered_;
    rendered_ = {input_.markdown, input_.theme};
    // A burst of changes costs one rendering after the last of them; a new preview renders at once.
    renderAfter(isFirst ? std::chrono::milliseconds(0) : renderDelay);
}

void MarkdownPreview::renderAfter(std::chrono::milliseconds delay) {
    delay_.cancel();
    const int generation = ++generation_;
    auto start = [this, generation, markdown = input_.markdown, theme = input_.theme] {
        startRendering(generation, markdown, theme, headLength);
    };
    if (delay.count() == 0)
        start();
    else
        delay_ = executor_.schedule(delay, start);
}

void MarkdownPreview::startRendering(int generation, const QString& markdown, const CodeTheme& theme,
                                     qsizetype longest) {
    // One at a time: a file growing as it is shown would have a rendering of megabytes under way
    // for each change. The newest waits for the one under way, and replaces any waiting before it.
    const auto wait = [&] {
        waitingRendering_ = [this, generation, markdown, theme, longest] {
            startRendering(generation, markdown, theme, longest);
        };
    };
    if (renderingsMade_ > 0) {
        wait();
        // The one under way is overtaken: it stops after the block it is at, unless the newer
        // text goes on from its text: then it goes in, and the newer one goes on it.
        if (!underWay_ || !goesOn(markdown, theme, underWay_->first, underWay_->second)) *stopRendering_ = true;
        return;
    }
    // A text going on from the one going in waits until that is in, and goes on it.
    if (copy_ && resumableGoingIn_ && goesOn(markdown, theme, resumableGoingIn_->markdown, resumableGoingIn_->theme))
        return wait();
    waitingRendering_ = {};
    ++renderingsMade_;
    stopRendering_ = std::make_shared<std::atomic<bool>>(false);
    underWay_.reset();
    if (longest == std::numeric_limits<qsizetype>::max()) underWay_ = {markdown, theme};
    // Text appended to one shown whole: only the blocks the addition changed are rendered.
    std::shared_ptr<const Resumable> earlier =
        resumable_ && goesOn(markdown, theme, resumable_->markdown, resumable_->theme) ? resumable_ : nullptr;
    const QFuture<std::shared_ptr<const Rendering>> rendering =
        Platform::inBackground([markdown, theme, longest, stopped = stopRendering_, earlier] {
            std::optional<RenderedMarkdown> appended =
                earlier ? RenderedMarkdown::renderAppended(markdown, theme, earlier->ends, stopped.get())
                        : std::nullopt;
            RenderedMarkdown rendered =
                appended ? std::move(*appended) : RenderedMarkdown::render(markdown, theme, longest, stopped.get());
            Ranges diagrams = rangesByValue(*rendered.text, MarkdownProperty::mermaid);
            // Made here, and shared rather than copied: for megabytes of text it is megabytes too. A
            // rendering going on the shown text places its positions once it is there.
            auto shifts =
                rendered.replacing ? nullptr : std::make_shared<PositionShifts>(rendered.text->characterCount());
            rendered.text->moveToThread(QCoreApplication::instance()->thread());
            // Its last holder is often the main thread (a finished future's result, a rendering
            // overtaken by newer input), where its tables of pictures would take long to free.
            return std::shared_ptr<const Rendering>(
                new Rendering{std::move(rendered), std::move(diagrams), std::move(shifts)},
                [](const Rendering* made) { Platform::letGoInBackground(std::unique_ptr<const Rendering>(made)); });
        });
    // A rendering overtaken by newer input is dropped, finished or not, unless the newest text
    // goes on from it.
    Platform::whenFinished(
        rendering, this, [this, generation, markdown, theme](const std::shared_ptr<const Rendering>& rendering) {
            --renderingsMade_;
            if (generation != generation_) {
                if (rendering->rendered.ends && goesOn(rendered_->first, rendered_->second, markdown, theme))
                    apply(*rendering, markdown, theme);
                if (auto next = std::exchange(waitingRendering_, {})) next();
                return;
            }
            apply(*rendering, markdown, theme);
            // The first screens of a long text show while the whole is rendered.
            if (!rendering->rendered.isWhole)
                startRendering(generation, markdown, theme, std::numeric_limits<qsizetype>::max());
        });
}

void MarkdownPreview::apply(const Rendering& rendering, const QString& markdown, const CodeTheme& theme) {
    resumable_.reset();
    resumableGoingIn_ = rendering.rendered.ends
                            ? std::make_shared<const Resumable>(Resumable{markdown, theme, *rendering.rendered.ends})
                            : nullptr;
    if (rendering.rendered.replacing) return goOn(rendering);
    workBefore_ = {};
    // Laid out at the view's width as it goes in: the first screens at once, the rest a few
    // milliseconds a turn. The shown text stays until the new one reaches past the reader's place.
    dropCopy();
    std::unique_ptr<QTextDocument> filling = std::make_unique<PreviewDocument>(
        [preview = QPointer(this)](const QUrl& name) { return preview ? preview->drawnPicture(name) : QVariant(); });
    copy_.emplace(rendering.rendered.text, *filling);
    filling->setTextWidth(viewport()->width());
    applyInset(*filling);
    // The first screens, within a slice's work: a screen can hold blocks of thousands of pictures.
    QElapsedTimer spent;
    spent.start();
    do copy_->copyFor(std::chrono::nanoseconds(0));
    while (!copy_->isDone() && filling->documentLayout()->documentSize().height() < 2.0 * viewport()->height() &&
           spent.nsecsElapsed() < sliceWork_.count());
    filling_ = std::move(filling);
    isHeadGoingIn_ = !rendering.rendered.isWhole;
    // Its own pictures are asked for once it is in.
    // Listed as they were rendered: for a README of pictures by the hundred thousand, walking
    // their table here would be a turn of tens of milliseconds.
    Platform::letGoInBackground(std::exchange(sources_, rendering.rendered.pictureSources));
    asked_ = 0;
    Platform::letGoInBackground(std::exchange(pictures_, rendering.rendered.pictures));
    diagrams_ = rendering.diagrams;
    shifts_ = rendering.shifts;
    fillLater(++copies_);
}

void MarkdownPreview::goOn(const Rendering& rendering) {
    const RenderedMarkdown& tail = rendering.rendered;
    readerPlace_ = readerPlace_.value_or(verticalScrollBar()->value());
    const int from = int(shifts_->current(tail.replacing->position));
    // The shown text's positions as they stand now, what goes on it after them.
    for (Ranges* ranges : {&pictures_, &diagrams_}) *ranges = placedBefore(*ranges, *shifts_, from);
    const auto addTail = [from](Ranges& into, const Ranges& ranges) {
        for (auto source = ranges.cbegin(); source != ranges.cend(); ++source)
            for (const auto& [start, length] : source.value()) into[source.key()].push_back({start + from, length});
    };
    addTail(pictures_, tail.pictures);
    addTail(diagrams_, rendering.diagrams);
    // Pictures read while it goes in are put in once it is: all are asked for again then.
    sources_ += tail.pictureSources;
    asked_ = 0;
    shifts_ = std::make_shared<PositionShifts>(from + tail.text->characterCount());
    if (resumableGoingIn_) {
        auto placed = std::make_shared<Resumable>(*resumableGoingIn_);
        placed->ends.beforeLast.position += from;
        placed->ends.atEnd.position += from;
        resumableGoingIn_ = std::move(placed);
    }
    QTextCursor replaced(shown_.get());
    replaced.setPosition(from);
    replaced.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    replaced.removeSelectedText();
    workBefore_ = shownWork_;
    copy_.emplace(tail.text, *shown_, DocumentCopy::Appending{tail.replacing->isFresh});
    isHeadGoingIn_ = false;
    ++renderings_;
    // Its first stretch in the same turn: the reader never sees the text without its end.
    fill(++copies_);
}

void MarkdownPreview::fill(int copy) {
    if (copy != copies_ || !copy_) return;
    // Shown in a turn of its own: showing a document lays all of it out again.
    if (filling_ && isReadyToShow()) {
        putInPlace();
    } else {
        copy_->copyFor(sliceWork_);
        QTextDocument& into = filling_ ? *filling_ : *shown_;
        if (!copy_->isDone() && into.documentLayout()->documentSize().height() > heightLimit) {
            copy_->stop();
            endShort(into);
        }
        if (!filling_) shownWork_ = workBefore_ + copy_->spent();
        if (!filling_ && readerPlace_) keepReaderPlace();
    }
    if (copy_->isDone() && !filling_) return filled();
    ++slices_;
    fillLater(copy);
}

bool MarkdownPreview::isReadyToShow() const {
    return copy_->isDone() || copy_->spent() >= placeWork_ ||
           filling_->documentLayout()->documentSize().height() >=
               verticalScrollBar()->value() + 2.0 * viewport()->height();
}

// Posted behind whatever is waiting, so input and painting come first; dropped with the view.
void MarkdownPreview::fillLater(int copy) {
    QMetaObject::invokeMethod(this, [this, copy] { fill(copy); }, Qt::QueuedConnection);
}

void MarkdownPreview::putInPlace() {
    // Kept from a rendering put in place before this one reached the reader.
    readerPlace_ = readerPlace_.value_or(verticalScrollBar()->value());
    // The view lets go of the old document, and of the marks made of its cursors, before it is released.
    setExtraSelections({});
    // Shown, the document takes the view's width: its own is the one it was laid out at.
    const int width = int(filling_->textWidth());
    setDocument(filling_.get());
    setLineWrapColumnOrWidth(width);
    TextDisposal::dispose(std::exchange(shown_, std::move(filling_)));
    shownWork_ = workBefore_ + copy_->spent();
    ++renderings_;
    applyInset(*shown_);
    keepReaderPlace();
}

// The reader stays where they were as the text grows back to there.
void MarkdownPreview::keepReaderPlace() {
    QScrollBar& bar = *verticalScrollBar();
    bar.setValue(*readerPlace_);
    if (bar.value() == *readerPlace_) readerPlace_.reset();
}

// The rendering going in, and the document it goes into until that is shown.
void MarkdownPreview::dropCopy() {
    if (!copy_) return;
    copy_.reset();
    TextDisposal::dispose(std::move(filling_));
}

QString MarkdownPreview::tooTallNote() {
    return QCoreApplication::translate("MarkdownPreview",
                                       "The preview ends here: the rest of this text is too long to show. The "
                                       "editor shows all of it.");
}

// The rendering stops where it is, with a note; what it leaves out has no pictures or diagrams to wait for.
void MarkdownPreview::endShort(QTextDocument& document) {
    resumableGoingIn_.reset();
    const int end = document.characterCount() - 1;
    for (Ranges* ranges : {&pictures_, &diagrams_})
        for (auto source = ranges->begin(); source != ranges->end();) {
            source->removeIf([end](const std::pair<int, int>& range) { return range.first + range.second > end; });
            source = source->isEmpty() ? ranges->erase(source) : std::next(source);
        }
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    QTextBlockFormat spaced;
    spaced.setTopMargin(18);
    spaced.setBottomMargin(10);
    cursor.insertBlock(spaced, noteFormat());
    cursor.insertText(tooTallNote(), noteFormat());
}

QTextCharFormat MarkdownPreview::noteFormat() const {
    QTextCharFormat note;
    QFont font;
    font.setPointSizeF(Style::typePoints(12));
    note.setFont(font);
    QColor ink = qColor(input_.theme.foreground);
    ink.setAlphaF(0.55f);
    note.setForeground(ink);
    return note;
}

void MarkdownPreview::filled() {
    dropCopy();
    resumable_ = std::exchange(resumableGoingIn_, nullptr);
    // A text going on from this one waited for it.
    if (renderingsMade_ == 0)
        if (auto next = std::exchange(waitingRendering_, {})) next();
    if (!isHeadGoingIn_) readerPlace_.reset();
    // A few milliseconds a turn: a README can name pictures by the ten thousand.
    if (asked_ < sources_.size()) loadImages();
    loadDiagrams();
}

void MarkdownPreview::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    const int width = viewport()->width();
    if (width == lineWrapColumnOrWidth()) return;
    // Shown at its old width meanwhile, a text long to lay out goes in again at the new one a
    // slice a turn.
    if (shownWork_ > placeWork_) return renderAfter(renderDelay);
    setLineWrapColumnOrWidth(width);
    applyInset(*document());
    if (!filling_) return;
    filling_->setTextWidth(width);
    applyInset(*filling_);
}

QList<MarkdownPreview::DrawnBar> MarkdownPreview::quoteBars(const QTextDocument& document, double top, double bottom) {
    const QTextFrameFormat root = document.rootFrame()->frameFormat();
    const double left = root.leftMargin() + root.border() + root.padding();
    struct Open {
        QuoteBar bar;
        QRectF rect;
    };
    QList<Open> open;
    QList<DrawnBar> drawn;
    const auto close = [&](qsizetype from) {
        for (qsizetype level = from; level < open.size(); ++level)
            drawn << DrawnBar{open[level].rect, open[level].bar.color};
        open.resize(from);
    };
    // The outermost level a quote starts at in what was passed over since the last item drawn.
    qsizetype startsFrom = std::numeric_limits<qsizetype>::max();
    for (QTextBlock block = blockAtOrAbove(document, top); block.isValid();) {
        const TopItem item = topItem(document, block);
        block = item.next;
        const QList<QuoteBar> bars = QuoteBar::of(item.format);
        const auto starting = std::find_if(bars.begin(), bars.end(), [](const QuoteBar& bar) { return bar.starts; });
        if (starting != bars.end()) startsFrom = std::min(startsFrom, qsizetype(starting - bars.begin()));
        // What takes no room parts no quote; a quote it starts starts at the next.
        if (item.bottom <= item.top) continue;
        if (item.top > bottom) break;
        qsizetype going = 0;
        while (going < open.size() && going < bars.size() && going < startsFrom) {
            open[going].rect.setBottom(item.bottom);
            ++going;
        }
        startsFrom = std::numeric_limits<qsizetype>::max();
        close(going);
        for (qsizetype level = going; level < bars.size(); ++level)
            open << Open{bars[level],
                         QRectF(left + bars[level].left, item.top, QuoteBar::width, item.bottom - item.top)};
    }
    close(0);
    return drawn;
}

QList<MarkdownPreview::DrawnBar> MarkdownPreview::rules(const QTextDocument& document, double top, double bottom) {
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    // A block's rule stands in the room below it, where the next block may already start.
    QTextBlock block = blockAtOrAbove(document, top);
    if (block.previous().isValid()) block = block.previous();
    QList<DrawnBar> drawn;
    for (; block.isValid(); block = block.next()) {
        // At the block's place, which its lines stand in from by its margins.
        const QPointF place = layout->blockBoundingRect(block).topLeft();
        if (place.y() > bottom) break;
        const std::optional<BlockRule> rule = BlockRule::of(block.blockFormat());
        if (!rule || block.layout()->lineCount() == 0) continue;
        const QTextLine last = block.layout()->lineAt(block.layout()->lineCount() - 1);
        drawn << DrawnBar{QRectF(place.x() + last.x(), place.y() + last.y() + last.height() + rule->below, last.width(),
                                 rule->thickness),
                          rule->color};
    }
    return drawn;
}

QTextBlock MarkdownPreview::blockAtOrAbove(const QTextDocument& document, double y) {
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    // Blocks are laid out from the start: one without lines, and every one after it, is not
    // placed yet, and asking for its place would lay out all before it.
    const auto isAtOrAbove = [&](int number) {
        const QTextBlock block = document.findBlockByNumber(number);
        return block.layout()->lineCount() > 0 && layout->blockBoundingRect(block).top() <= y;
    };
    int atOrAbove = 0;
    for (int below = document.blockCount(); below - atOrAbove > 1;) {
        const int middle = atOrAbove + (below - atOrAbove) / 2;
        (isAtOrAbove(middle) ? atOrAbove : below) = middle;
    }
    return document.findBlockByNumber(atOrAbove);
}

void MarkdownPreview::paintEvent(QPaintEvent* event) {
    QTextBrowser::paintEvent(event);
    const QRect area = event->rect();
    const QPointF scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QPainter painter(viewport());
    const double top = area.top() + scrolled.y();
    const double bottom = area.bottom() + scrolled.y();
    for (const DrawnBar& bar : quoteBars(*document(), top, bottom) + rules(*document(), top, bottom))
        painter.fillRect(bar.rect.translated(-scrolled), bar.color);
}

double MarkdownPreview::sideInset(double width) { return std::max((width - maximumColumn) * 0.5, minimumInset); }

void MarkdownPreview::applyInset(QTextDocument& document) {
    QTextFrame* root = document.rootFrame();
    QTextFrameFormat format = root->frameFormat();
    const double inset = sideInset(viewport()->width());
    if (format.leftMargin() == inset && format.topMargin() == insetHeight) return;
    format.setLeftMargin(inset);
    format.setRightMargin(inset);
    format.setTopMargin(insetHeight);
    format.setBottomMargin(insetHeight);
    root->setFrameFormat(format);
}

std::optional<double> MarkdownPreview::containerWidth() const {
    const double width = document()->textWidth();
    if (width <= 0) return std::nullopt;
    const QTextFrameFormat root = document()->rootFrame()->frameFormat();
    return width - root.leftMargin() - root.rightMargin();
}

std::optional<QString> MarkdownPreview::imagePath(const QString& source, const QString& directory,
                                                  const QString& root) {
    if (source.isEmpty()) return std::nullopt;
    for (const char* web : {"http://", "https://", "data:", "mailto:"})
        if (source.startsWith(QLatin1String(web))) return std::nullopt;
    // A cloned repository's README names what it likes; only its own pictures are read.
    const auto inside = [&](const QString& path) -> std::optional<QString> {
        const QString folder = QDir::cleanPath(root);
        if (path == folder || !path.startsWith(folder == u"/" ? folder : folder + u'/')) return std::nullopt;
        return path;
    };
    if (source.startsWith(u"file://")) {
        const QUrl url(source, QUrl::StrictMode);
        if (url.isValid()) return inside(QDir::cleanPath(url.path(QUrl::FullyDecoded)));
    }
    QString path = source.left(source.indexOf(u'#'));
    path = path.left(path.indexOf(u'?'));
    path = QUrl::fromPercentEncoding(path.toUtf8());
    if (path.isEmpty()) return std::nullopt;
    if (path == u"~" || path.startsWith(u"~/")) path = QDir::homePath() + path.mid(1);
    if (!path.startsWith(u'/')) path = directory + u'/' + path;
    return inside(QDir::cleanPath(path));
}

QSizeF MarkdownPreview::fittedSize(const QSizeF& picture, std::optional<double> containerWidth) {
    const double widest = containerWidth ? std::max(*containerWidth - 24, 40.0) : 576;
    if (picture.width() <= widest) return picture;
    return {widest, widest * picture.height() / picture.width()};
}

void MarkdownPreview::loadImages() {
    isAskingLater_ = false;
    // A picture found meanwhile waits until the text it goes into is in.
    if (copy_) return;
    QElapsedTimer work;
    work.start();
    // A few milliseconds a turn, and a bounded number of reads at once: each one that finishes
    // is a turn's work of its own.
    while (asked_ < sources_.size() && loading_.size() < picturesInFlight) {
        const QString& source = sources_.at(asked_++);
        // A text cut short leaves out some of its pictures.
        if (pictures_.contains(source)) loadImage(source);
        if (work.nsecsElapsed() >= sliceWork_.count()) break;
    }
    if (loading_.size() < picturesInFlight) loadImagesLater();
}

void MarkdownPreview::loadImagesLater() {
    if (asked_ == sources_.size() || isAskingLater_) return;
    isAskingLater_ = true;
    QMetaObject::invokeMethod(this, [this] { loadImages(); }, Qt::QueuedConnection);
}

void MarkdownPreview::loadImage(const QString& source) {
    const auto path = imagePath(source, input_.directory, input_.root.isEmpty() ? input_.directory : input_.root);
    if (!path) return;
    if (const auto natural = pictureSizes_.constFind(*path); natural != pictureSizes_.constEnd())
        return insertImage(*path, *natural, source);
    if (!input_.host || loading_.contains(*path)) return;
    loading_.insert(*path);
    Platform::whenFinished(input_.host->read(*path, pictureLimit), this,
                           [this, path = *path, source](const std::optional<FileRead>& read) {
                               // A picture over the limit is never shown, not even its first part.
                               if (!read || read->data.size() < read->size) {
                                   loading_.remove(path);
                                   return loadImagesLater();
                               }
                               decodeImage(read->data, path, source);
                           });
}

void MarkdownPreview::decodeImage(const QByteArray& data, const QString& path, const QString& source) {
    // Off the main thread: what a picture takes to decode or draw is its author's choice. At the
    // size it is shown at: a picture of 5,600 pixels a side shows in a column of 800.
    struct Decoded {
        QSize natural;
        int side = 0;
        QImage picture;
    };
    decodeInTurn([this, data, path, source, width = containerWidth(), ratio = devicePixelRatioF()] {
        Platform::whenFinished(Platform::inBackground([data, width, ratio] {
                                   const QSize natural = PictureData::naturalSize(data);
                                   const int side = pixelSide(fittedSize(natural, width), ratio);
                                   return Decoded{natural, side, drawable(PictureData::decodeWithin(data, side))};
                               }),
                               this, [this, path, source](const Decoded& decoded) {
                                   decodeEnded();
                                   loading_.remove(path);
                                   loadImagesLater();
                                   if (decoded.picture.isNull()) return;
                                   pictureSizes_.insert(path, decoded.natural);
                                   keepDecoded(pictureName(path, decoded.side), decoded.picture);
                                   insertImage(path, decoded.natural, source);
                               });
    });
}

void MarkdownPreview::decodeInTurn(std::function<void()> start) {
    waitingDecodes_.push_back(std::move(start));
    startDecodes();
}

void MarkdownPreview::startDecodes() {
    while (decodesRunning_ < decodesAtOnce && !waitingDecodes_.empty()) {
        ++decodesRunning_;
        const std::function<void()> start = std::move(waitingDecodes_.front());
        waitingDecodes_.pop_front();
        start();
    }
}

void MarkdownPreview::decodeEnded() {
    --decodesRunning_;
    startDecodes();
}

bool MarkdownPreview::keepDecoded(const QUrl& name, QImage picture) {
    if (picture.isNull()) return false;
    const qsizetype bytes = picture.sizeInBytes();
    return decoded_.insert(name, new QPixmap(QPixmap::fromImage(std::move(picture))), bytes);
}

QVariant MarkdownPreview::drawnPicture(const QUrl& name) {
    if (const QPixmap* picture = decoded_.object(name)) return *picture;
    const auto named = named_.constFind(name);
    if (named == named_.constEnd()) return {};
    if (input_.host && !decodingAgain_.contains(name)) {
        decodingAgain_.insert(name);
        const int side = named->side;
        Platform::whenFinished(input_.host->read(named->path, pictureLimit), this,
                               [this, name, side](const std::optional<FileRead>& read) {
                                   if (!read || read->data.size() < read->size)
                                       return void(decodingAgain_.remove(name));
                                   decodeInTurn([this, name, side, data = read->data] {
                                       Platform::whenFinished(Platform::inBackground([data, side] {
                                                                  return drawable(
                                                                      PictureData::decodeWithin(data, side));
                                                              }),
                                                              this, [this, name](const QImage& picture) {
                                                                  decodeEnded();
                                                                  decodingAgain_.remove(name);
                                                                  if (keepDecoded(name, picture)) viewport()->update();
                                                              });
                                   });
                               });
    }
    // Nothing drawn until it is in.
    static const QImage blank = [] {
        QImage none(1, 1, QImage::Format_ARGB32_Premultiplied);
        none.fill(Qt::transparent);
        return none;
    }();
    return blank;
}

void MarkdownPreview::insertImage(const QString& path, QSize natural, const QString& source) {
    // Put in once per rendering; one still going in takes the picture's size when it is whole.
    if (copy_) return;
    const QSizeF size = fittedSize(natural, containerWidth());
    QList<std::pair<int, int>> ranges = pictures_.take(source);
    ranges.resize(fitting(size.height(), ranges.size()));
    if (ranges.isEmpty()) return;
    const int side = pixelSide(size, devicePixelRatioF());
    const QUrl name = pictureName(path, side);
    named_.insert(name, {path, side});
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (auto range = ranges.crbegin(); range != ranges.crend(); ++range) {
        const int at = int(shifts_->current(range->first));
        cursor.setPosition(at + 1);
        QTextImageFormat format;
        format.merge(cursor.charFormat());
        format.clearProperty(MarkdownProperty::placeholder);
        format.setName(name.toString());
        format.setWidth(size.width());
        format.setHeight(size.height());
        cursor.setPosition(at);
        cursor.setPosition(at + range->second, QTextCursor::KeepAnchor);
        cursor.insertImage(format);
        shifts_->shift(range->first + 1, 1 - range->second);
    }
    cursor.endEditBlock();
}

// How many of that many pictures of that height go in before the text is too tall to lay out.
qsizetype MarkdownPreview::fitting(double height, qsizetype count) const {
    const double room = heightLimit - document()->documentLayout()->documentSize().height();
    return std::clamp(qsizetype(std::max(room, 0.0) / std::max(height, 1.0)), qsizetype(0), count);
}

void MarkdownPreview::loadDiagrams() {
    MermaidRenderer* renderer = ChatDiagramEnvironment::renderer(*this);
    if (!renderer) return;
    const bool dark = input_.theme.isDark;
    const auto kind = dark ? MermaidRenderer::Kind::dark : MermaidRenderer::Kind::light;
    // In text order: the first diagrams are drawn first.
    QStringList sources = diagrams_.keys();
    std::sort(sources.begin(), sources.end(), [this](const QString& one, const QString& other) {
        return diagrams_.value(one).first().first < diagrams_.value(other).first().first;
    });
    for (const QString& source : std::as_const(sources)) {
        if (const auto cached = renderer->cachedDiagram(source, kind)) {
            insertDiagram(*cached, source);
            continue;
        }
        // A drawing for the other kind of theme is dropped: a newer rendering asked for its own.
        Platform::whenFinished(renderer->render(source, kind), this,
                               [this, source, dark](const MermaidRenderer::Outcome& outcome) {
                                   if (rendered_ && rendered_->second.isDark == dark) insertDiagram(outcome, source);
                               });
    }
}

void MarkdownPreview::insertDiagram(const MermaidRenderer::Outcome& outcome, const QString& source) {
    if (copy_) return;
    QList<std::pair<int, int>> ranges = diagrams_.take(source);
    const auto* diagram = std::get_if<MermaidRenderer::Diagram>(&outcome);
    const QSizeF size = diagram ? fittedSize(diagram->size.width() > 0 ? diagram->size : QSizeF(diagram->image.size()),
                                             containerWidth())
                                : QSizeF();
    if (diagram) ranges.resize(fitting(size.height(), ranges.size()));
    if (ranges.isEmpty()) return;
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (auto range = ranges.crbegin(); range != ranges.crend(); ++range) {
        const int at = int(shifts_->current(range->first));
        cursor.setPosition(at);
        cursor.setPosition(at + range->second, QTextCursor::KeepAnchor);
        if (const auto* failure = std::get_if<MermaidRenderer::Failure>(&outcome)) {
            // The source stays, with a note under it; it is not drawn again until the next rendering.
            clearProperty(*document(), {at, range->second}, MarkdownProperty::mermaid);
            cursor.setPosition(at + range->second);
            QTextBlockFormat spaced = cursor.blockFormat();
            spaced.setTopMargin(6);
            const QTextCharFormat note = noteFormat();
            const QString message = failure->message.isEmpty()
                                        ? QStringLiteral("Couldn't draw this diagram.")
                                        : QStringLiteral("Couldn't draw this diagram: ") + failure->message;
            cursor.insertBlock(spaced, note);
            cursor.insertText(message, note);
            shifts_->shift(range->first + range->second, int(message.size()) + 1);
            continue;
        }
        const QString name = QStringLiteral("markdown-diagram:%1:%2").arg(qHash(source)).arg(input_.theme.isDark);
        document()->addResource(QTextDocument::ImageResource, QUrl(name), diagram->image);
        QTextBlockFormat centred = cursor.blockFormat();
        centred.setAlignment(Qt::AlignHCenter);
        cursor.removeSelectedText();
        cursor.setBlockFormat(centred);
        QTextImageFormat picture;
        picture.setName(name);
        picture.setWidth(size.width());
        picture.setHeight(size.height());
        picture.setToolTip(QStringLiteral("Mermaid Diagram"));
        cursor.insertImage(picture);
        shifts_->shift(range->first + 1, 1 - range->second);
    }
    cursor.endEditBlock();
}

void MarkdownPreview::scrollToAnchor(const QString& fragment) {
    const QString key = QUrl::fromPercentEncoding(fragment.toUtf8()).toLower();
    const auto ranges = rangesByValue(*document(), MarkdownProperty::anchor).value(key);
    if (ranges.isEmpty()) return;
    const QTextBlock block = document()->findBlock(ranges.first().first);
    const QRectF bounds = document()->documentLayout()->blockBoundingRect(block);
    verticalScrollBar()->setValue(int(std::max(0.0, bounds.top() - 12)));
}

void MarkdownPreview::openClicked(const QUrl& link) {
    const QString text = link.toString();
    if (text.startsWith(u'#')) return scrollToAnchor(text.mid(1));
    auto opened = link.scheme().isEmpty() ? std::nullopt : TextLink::fromUrl(link);
    if (!opened) opened = TextLink::fromString(text);
    if (opened && input_.openLink) input_.openLink(*opened);
}
