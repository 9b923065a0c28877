#include "Files/Editor/MarkdownRenderer.h"

#include "Files/Editor/HighlightLayers.h"
#include "Files/Editor/MarkdownRendering.h"
#include "Grammars/SyntaxHighlighter.h"
#include "Platform/Async/Background.h"
#include "TolvaUI/Fonts/MonoFont.h"
#include "TolvaUI/Markdown/MarkdownTree.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/WindowTheme.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>
#include <QThread>
#include <QTextFrame>
#include <QTextTable>

namespace {

constexpr qsizetype longestHighlightedCode = 200'000;

QTextLength fullWidth() { return QTextLength(QTextLength::PercentageLength, 100); }

// The anchor of a heading's plain text: lower case, letters, marks, digits, "-", "_" and
// spaces kept, each space a "-".
QString slug(const QString& text) {
    QString kept;
    for (const char32_t scalar : text.toLower().toUcs4()) {
        const QChar::Category category = QChar::category(scalar);
        const bool isMark = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
                            category == QChar::Mark_Enclosing;
        if (QChar::isLetterOrNumber(scalar) || isMark || scalar == U'-' || scalar == U'_')
            kept += QString::fromUcs4(&scalar, 1);
        else if (scalar == U' ')
            kept += u'-';
    }
    return kept;
}

// A rendering of megabytes takes long to take apart, and its last holder often lets go of it on
// the main thread (a preview that copied it, a finished future's result): it is freed away from
// there. Never laid out, it holds nothing the window's thread shares.
void freeAway(QTextDocument* document) {
    if (!QCoreApplication::instance() || document->thread() != QThread::currentThread()) {
        delete document;
        return;
    }
    // Bound to no thread, nothing of it runs on the thread that frees it.
    document->moveToThread(nullptr);
    Platform::inBackground([document] { delete document; });
}

std::shared_ptr<QTextDocument> emptyRendering() {
    auto document = std::shared_ptr<QTextDocument>(new QTextDocument, freeAway);
    document->setDocumentMargin(0);
    document->setUndoRedoEnabled(false);
    return document;
}

MarkdownTree::Document parsed(const QString& markdown) {
    return MarkdownTree::parse(markdown.toUtf8(), CMARK_OPT_SMART, {"table", "strikethrough", "tasklist"});
}

// The part of a text that is parsed: all of it, or what follows `before` characters and
// `linesBefore` lines of it.
struct TextPart {
    QString text;
    qsizetype before = 0;
    int linesBefore = 0;
};

MarkdownBlockSpan spanOf(cmark_node* block, const TextPart& part) {
    return {part.linesBefore + cmark_node_get_start_line(block), cmark_node_get_start_column(block),
            part.linesBefore + cmark_node_get_end_line(block), cmark_node_get_end_column(block)};
}

// The top-level blocks from `first` on, after those whose places are `spans`, going on from
// where an earlier rendering stood when `from` is given.
RenderedMarkdown renderBlocks(const TextPart& part, const CodeTheme& theme, cmark_node* first,
                              QList<MarkdownBlockSpan> spans, const MarkdownResumption* from, qsizetype longest,
                              const std::atomic<bool>* stopped) {
    auto document = emptyRendering();
    MarkdownRendering rendering(*document, theme, part.text);
    if (from) rendering.resume(*from);
    // One edit for the whole text: the text system sorts out its frames once, not per frame.
    rendering.beginEdit();
    bool isWhole = true;
    MarkdownResumption beforeLast = rendering.resumption();
    for (cmark_node* block = first; block; block = cmark_node_next(block)) {
        if (document->characterCount() >= longest || (stopped && *stopped)) {
            isWhole = false;
            break;
        }
        spans << spanOf(block, part);
        if (!cmark_node_next(block)) beforeLast = rendering.resumption();
        rendering.renderBlock(block, false, 0);
    }
    std::optional<MarkdownEnds> ends;
    if (isWhole)
        ends = MarkdownEnds{part.before + part.text.size(), std::move(spans), std::move(beforeLast),
                            rendering.resumption()};
    rendering.endEdit();
    std::optional<MarkdownResumption> replacing;
    if (from) replacing = *from;
    return {std::move(document),           isWhole, std::move(replacing), std::move(ends), rendering.takePictures(),
            rendering.takePictureSources()};
}

// Where line `line` (from 1) starts, or -1 past the text's end.
qsizetype startOfLine(const QString& text, int line) {
    qsizetype start = 0;
    for (int at = 1; at < line && start >= 0; ++at) {
        const qsizetype end = text.indexOf(u'\n', start);
        start = end < 0 ? -1 : end + 1;
    }
    return start;
}

}  // namespace

RenderedMarkdown RenderedMarkdown::render(const QString& markdown, const CodeTheme& theme, qsizetype longest,
                                          const std::atomic<bool>* stopped) {
    const MarkdownTree::Document tree = parsed(markdown);
    if (tree) return renderBlocks({markdown}, theme, cmark_node_first_child(tree.get()), {}, nullptr, longest, stopped);
    auto document = emptyRendering();
    MarkdownRendering rendering(*document, theme, markdown);
    rendering.beginEdit();
    if (!markdown.isEmpty())
        rendering.appendSource(QCoreApplication::translate("MarkdownPreview",
                                                           "This text holds runs of brackets or marks that would keep "
                                                           "the Markdown parser busy too long, so it is shown as its "
                                                           "source."),
                               1, int(markdown.count(u'\n')) + 1, 0);
    rendering.endEdit();
    return {std::move(document),           true, std::nullopt, std::nullopt, rendering.takePictures(),
            rendering.takePictureSources()};
}

std::optional<RenderedMarkdown> RenderedMarkdown::renderAppended(const QString& markdown, const CodeTheme& theme,
                                                                 const MarkdownEnds& earlier,
                                                                 const std::atomic<bool>* stopped) {
    constexpr qsizetype whole = std::numeric_limits<qsizetype>::max();
    // A link definition in the addition gives links before it their targets.
    if (markdown.indexOf(u"]:", std::max<qsizetype>(earlier.textLength - 1, 0)) >= 0) return std::nullopt;
    // A block started on an unfinished last line may be no block once the line goes on, and what
    // closed the block before it then closes nothing.
    if (earlier.textLength > 0 && markdown.at(earlier.textLength - 1) != u'\n' &&
        markdown.at(earlier.textLength - 1) != u'\r')
        return std::nullopt;
    const qsizetype before = earlier.spans.size();
    if (before == 0) {
        const MarkdownTree::Document tree = parsed(markdown);
        if (!tree) return std::nullopt;
        return renderBlocks({markdown}, theme, cmark_node_first_child(tree.get()), {}, &earlier.atEnd, whole, stopped);
    }
    // Only the last block open at the earlier text's end can take in what follows; the blocks
    // before it are closed. The text is parsed from that block's first line on, unless what
    // comes before may define links the rest uses, or ends lines with carriage returns the
    // parser counts as lines of their own: then whole, and every block before the last must
    // stand where it stood.
    const int linesBefore = earlier.spans.back().startLine - 1;
    const qsizetype start = startOfLine(markdown, linesBefore + 1);
    if (start < 0) return std::nullopt;
    const QStringView head = QStringView(markdown).first(start);
    const bool parsesWhole = head.contains(u"]:") || head.contains(u'\r');
    const TextPart part = parsesWhole ? TextPart{markdown} : TextPart{markdown.mid(start), start, linesBefore};
    const MarkdownTree::Document tree = parsed(part.text);
    if (!tree) return std::nullopt;
    cmark_node* block = cmark_node_first_child(tree.get());
    for (qsizetype index = parsesWhole ? 0 : before - 1; index + 1 < before; ++index, block = cmark_node_next(block))
        if (!block || spanOf(block, part) != earlier.spans[index]) return std::nullopt;
    if (!block) return std::nullopt;
    if (spanOf(block, part) == earlier.spans.back() && cmark_node_next(block))
        return renderBlocks(part, theme, cmark_node_next(block), earlier.spans, &earlier.atEnd, whole, stopped);
    return renderBlocks(part, theme, block, earlier.spans.first(before - 1), &earlier.beforeLast, whole, stopped);
}

MarkdownRendering::MarkdownRendering(QTextDocument& document, const CodeTheme& theme, const QString& markdown)
    : document_(document), markdown_(markdown), cursor_(&document), theme_(theme) {}

void MarkdownRendering::resume(const MarkdownResumption& at) {
    cursor_.setBlockFormat(at.blockFormat);
    cursor_.setBlockCharFormat(at.charFormat);
    freshBlock_ = at.isFresh;
    lengthBefore_ = at.renderedLength;
    slugs_ = at.slugs;
    placeholders_ = at.placeholders;
    boxes_ = at.boxes;
    isPastBoxes_ = at.isPastBoxes;
}

MarkdownResumption MarkdownRendering::resumption() {
    // What quotes just closed owe the block at the cursor is its own before anything follows.
    settleQuoteRoom();
    return {cursor_.position(),
            freshBlock_,
            cursor_.blockFormat(),
            freshBlock_ ? cursor_.blockCharFormat() : cursor_.charFormat(),
            lengthBefore_ + cursor_.position(),
            slugs_,
            placeholders_,
            boxes_,
            isPastBoxes_};
}

void MarkdownRendering::renderBlock(cmark_node* node, bool quoted, double indent) {
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_PARAGRAPH: return appendParagraph(node, quoted, indent);
    case CMARK_NODE_HEADING: return appendHeading(node, quoted, indent);
    case CMARK_NODE_CODE_BLOCK: return appendCodeBlock(node, indent);
    case CMARK_NODE_BLOCK_QUOTE: return appendBlockQuote(node, indent);
    case CMARK_NODE_LIST: return appendList(node, quoted, 0, indent);
    case CMARK_NODE_THEMATIC_BREAK: return appendThematicBreak(indent);
    case CMARK_NODE_HTML_BLOCK: return appendHTMLBlock(QString::fromUtf8(cmark_node_get_literal(node)), quoted, indent);
    default:
        if (MarkdownTree::isKind(node, "table")) return appendTable(node, indent);
        for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child))
            renderBlock(child, quoted, indent);
    }
}

void MarkdownRendering::appendBlock(const StyledText& text, const ParagraphSettings& settings, int extraProperty,
                                    const QString& extraValue) {
    settleQuoteRoom();
    if (!freshBlock_) cursor_.insertBlock();
    freshBlock_ = false;
    blockLength_ = 0;
    blockRuns_ = 0;
    QTextBlockFormat format;
    format.setTopMargin(settings.before);
    format.setBottomMargin(settings.after);
    format.setLeftMargin(quoteLeft() + settings.headIndent);
    if (frames_.isEmpty()) markQuoted(format);
    format.setTextIndent(settings.firstLineIndent - settings.headIndent);
    format.setAlignment(settings.alignment);
    format.setLineHeight(settings.lineHeightMultiple * 100, QTextBlockFormat::ProportionalHeight);
    // Tab stops count from where the first line starts.
    if (settings.tabStop)
        format.setTabPositions({QTextOption::Tab(*settings.tabStop - settings.firstLineIndent, QTextOption::LeftTab)});
    // The block's own character format stays: in a table cell it is the cell's format.
    cursor_.setBlockFormat(format);
    for (const StyledRun& run : text) {
        QTextCharFormat runFormat = run.format;
        if (extraProperty) runFormat.setProperty(extraProperty, extraValue);
        const int start = cursor_.position();
        insertBounded(run.text, runFormat);
        if (run.picture.isEmpty()) continue;
        QList<std::pair<int, int>>& ranges = pictures_[run.picture];
        if (ranges.isEmpty()) pictureSources_.push_back(run.picture);
        ranges.push_back({start, cursor_.position() - start});
    }
}

void MarkdownRendering::insertBounded(const QString& text, const QTextCharFormat& format) {
    if (text.isEmpty()) return;
    // Runs of one format in a row are one piece to the text system.
    if (blockRuns_ == 0 || format != runFormat_) {
        if (blockRuns_ >= mostRunsInBlock) goOnInNewBlock();
        ++blockRuns_;
        runFormat_ = format;
    }
    qsizetype done = 0;
    while (done < text.size()) {
        const qsizetype room = longestBlock - blockLength_;
        const qsizetype lineEnd = text.indexOf(u'\n', done);
        if (lineEnd >= 0 && lineEnd - done <= room) {
            cursor_.insertText(text.mid(done, lineEnd + 1 - done), format);
            blockLength_ = 0;
            blockRuns_ = 0;
            done = lineEnd + 1;
            continue;
        }
        if (text.size() - done <= room) {
            cursor_.insertText(text.mid(done), format);
            blockLength_ += text.size() - done;
            return;
        }
        // After the last space that fits; else the run starts the next block, and a run
        // longer than a block alone is cut where the block is full.
        const qsizetype space = room > 0 ? text.lastIndexOf(u' ', done + room - 1) : -1;
        const qsizetype cut = space >= done ? space + 1 : blockLength_ > 0 ? done : done + room;
        cursor_.insertText(text.mid(done, cut - done), format);
        goOnInNewBlock();
        done = cut;
    }
}

void MarkdownRendering::goOnInNewBlock() {
    // The paragraph goes on, on the next line: no room between its pieces and no first-line
    // indent again; its quotes go on beside it.
    QTextBlockFormat goingOn = cursor_.blockFormat();
    QTextBlockFormat cut = goingOn;
    cut.setBottomMargin(0);
    cursor_.setBlockFormat(cut);
    goingOn.setTopMargin(0);
    goingOn.setTextIndent(0);
    if (frames_.isEmpty()) markQuoted(goingOn);
    cursor_.insertBlock(goingOn, cursor_.blockCharFormat());
    blockLength_ = 0;
    blockRuns_ = 0;
}

void MarkdownRendering::appendParagraph(cmark_node* node, bool quoted, double indent) {
    MarkdownStyle style;
    style.color = quoted ? dimmed() : foreground();
    appendBlock(inlineText(node, style), {0, 10, indent, indent, std::nullopt, Qt::AlignLeading, 1.3});
}

void MarkdownRendering::appendHeading(cmark_node* node, bool quoted, double indent) {
    const int level = std::clamp(cmark_node_get_heading_level(node), 1, 6);
    static constexpr double sizes[] = {28, 22, 18, 16, 14, 13};
    MarkdownStyle style;
    style.size = sizes[level - 1];
    style.weight = QFont::DemiBold;
    style.color = level == 6 || quoted ? dimmed() : foreground();
    const QString base = slug(plainText(node));
    QString anchor = base;
    if (const auto repeats = slugs_.constFind(base); repeats != slugs_.constEnd()) {
        const int count = *repeats + 1;
        slugs_[base] = count;
        anchor = base + u'-' + QString::number(count);
    } else {
        slugs_.insert(base, 0);
    }
    const StyledText text = inlineText(node, style);
    if (level <= 2) {
        appendBlock(text, {22, 17, indent, indent, std::nullopt, Qt::AlignLeading, 1.15}, MarkdownProperty::anchor,
                    anchor);
        setRule({16, 1, rule()});
    } else {
        appendBlock(text, {16, 10, indent, indent, std::nullopt, Qt::AlignLeading, 1.15}, MarkdownProperty::anchor,
                    anchor);
    }
}

void MarkdownRendering::appendCodeBlock(cmark_node* node, double indent) {
    QString code = QString::fromUtf8(cmark_node_get_literal(node));
    if (code.endsWith(u'\n')) code.chop(1);
    QTextCharFormat format;
    format.setFont(codeFont(12.5, QFont::Normal), QTextCharFormat::FontPropertiesAll);
    format.setForeground(foreground());
    const QStringList info = QString::fromUtf8(cmark_node_get_fence_info(node)).split(u' ', Qt::SkipEmptyParts);
    const QString language = info.isEmpty() ? QString() : info.first();
    StyledText text;
    std::optional<std::vector<Highlight>> highlights;
    if (const auto grammar = language.isEmpty() ? std::nullopt : grammarOfLanguage(language);
        grammar && code.size() <= longestHighlightedCode)
        highlights = SyntaxHighlighter::highlightsSynchronously(code, *grammar);
    if (highlights) {
        // Colours laid over the code: each range takes its capture's colour, later ones win.
        const CodeColors codeColors = theme_.codeColors();
        std::vector<std::optional<ThemeColor>> colors;
        for (const Highlight& highlight : *highlights) colors.push_back(codeColors.color(highlight.name));
        const auto add = [&](qsizetype from, qsizetype to, const QColor& color) {
            if (to <= from) return;
            QTextCharFormat colored = format;
            colored.setForeground(color);
            text << StyledRun{code.mid(from, to - from), colored};
        };
        qsizetype done = 0;
        for (const HighlightLayers::Shown& shown : HighlightLayers::uppermost(
                 *highlights, 0, code.size(), [&](size_t index) { return colors[index].has_value(); })) {
            add(done, shown.start, foreground());
            add(shown.start, shown.end, qColor(*colors[shown.highlight]));
            done = shown.end;
        }
        add(done, code.size(), foreground());
    } else if (!code.isEmpty()) {
        text << StyledRun{code, format};
    }
    if (!mayBox(indent)) {
        // Shaded lines in the code's place, with neither the box's room nor its diagram.
        const int from = freshBlock_ ? cursor_.block().position() : cursor_.position() + 1;
        appendBlock(text, {0, 0, indent, indent, std::nullopt, Qt::AlignLeading, 1.12});
        QTextCursor lines = cursor_;
        lines.setPosition(from, QTextCursor::KeepAnchor);
        QTextBlockFormat shaded;
        shaded.setBackground(shade());
        lines.mergeBlockFormat(shaded);
        QTextBlockFormat last = cursor_.blockFormat();
        last.setBottomMargin(14);
        cursor_.setBlockFormat(last);
        return;
    }
    // A box of a table's frame: the text system files a table's frame once, where it files a
    // plain frame by scanning every frame before it.
    QTextTableFormat box;
    box.setBottomMargin(14);
    box.setLeftMargin(indent);
    QTextTableCellFormat shaded;
    shaded.setPadding(12);
    shaded.setBackground(shade());
    enterBox(box, shaded);
    const bool isDiagram = language.toLower() == u"mermaid" && !code.isEmpty();
    appendBlock(text, {0, 0, 0, 0, std::nullopt, Qt::AlignLeading, 1.12}, isDiagram ? MarkdownProperty::mermaid : 0,
                code);
    leave();
}

void MarkdownRendering::appendThematicBreak(double indent) {
    QTextCharFormat thin;
    thin.setFont(systemFont(1, QFont::Normal));
    appendBlock({{QStringLiteral(" "), thin}}, {14, 20, indent, indent, std::nullopt, Qt::AlignLeading, 1.3});
    QTextBlockFormat line = cursor_.blockFormat();
    line.setLineHeight(1, QTextBlockFormat::FixedHeight);
    cursor_.setBlockFormat(line);
    setRule({0, 2, rule()});
}

void MarkdownRendering::setRule(const BlockRule& rule) {
    QTextBlockFormat ruled = cursor_.blockFormat();
    ruled.setProperty(MarkdownProperty::rule, rule.encoded());
    cursor_.setBlockFormat(ruled);
}

QColor MarkdownRendering::foreground(double alpha) const {
    QColor color = qColor(theme_.foreground);
    color.setAlphaF(float(alpha));
    return color;
}

QColor MarkdownRendering::paletteColor(int number, unsigned fallback) const {
    const auto found = theme_.palette.constFind(number);
    return found == theme_.palette.constEnd() ? QColor::fromRgb(fallback) : qColor(*found);
}

QColor MarkdownRendering::linkColor() const { return paletteColor(4, Style::SystemColor::blue); }

QFont MarkdownRendering::codeFont(double size, QFont::Weight weight) const {
    const std::pair key{size, int(weight)};
    if (const auto found = codeFonts_.constFind(key); found != codeFonts_.constEnd()) return *found;
    return codeFonts_[key] = MonoFont::codeFont(theme_.fontSettings, Style::typePoints(size), weight);
}

QFont MarkdownRendering::systemFont(double size, QFont::Weight weight) const {
    QFont font;
    font.setPointSizeF(Style::typePoints(size));
    font.setWeight(weight);
    return font;
}

void MarkdownRendering::enterBox(const QTextTableFormat& table, const QTextTableCellFormat& cell) {
    QTextTableFormat format = table;
    format.setLeftMargin(quoteLeft() + table.leftMargin());
    markQuoted(format);
    format.setWidth(fullWidth());
    format.setBorderCollapse(true);
    format.setBorder(0);
    format.setCellSpacing(0);
    format.setCellPadding(0);
    makeHairline();
    QTextTable* box = cursor_.insertTable(1, 1, format);
    ++boxes_;
    box->cellAt(0, 0).setFormat(cell);
    cursor_ = box->cellAt(0, 0).firstCursorPosition();
    frames_ << box;
    freshBlock_ = true;
}

void MarkdownRendering::markQuoted(QTextFormat& format) {
    if (quotes_.isEmpty()) return;
    format.setProperty(MarkdownProperty::quoteBars, QuoteBar::encoded(quotes_));
    for (QuoteBar& bar : quotes_) bar.starts = false;
}

QVariant QuoteBar::encoded(const QList<QuoteBar>& bars) {
    // A string: the text system tells formats apart by a hash that, for a list, counts only its
    // items, so every quote of the same depth would be compared with every other.
    QStringList parts;
    for (const QuoteBar& bar : bars)
        parts << QStringLiteral("%1 %2 %3")
                     .arg(int(bar.starts))
                     .arg(QString::number(bar.left, 'g', QLocale::FloatingPointShortest))
                     .arg(QString::number(quint64(bar.color.rgba64()), 16));
    return parts.join(u';');
}

QList<QuoteBar> QuoteBar::of(const QTextFormat& format) {
    QList<QuoteBar> bars;
    const QString encoded = format.stringProperty(MarkdownProperty::quoteBars);
    for (const QStringView bar : QStringView(encoded).tokenize(u';', Qt::SkipEmptyParts)) {
        const QList<QStringView> parts = bar.split(u' ');
        if (parts.size() == 3)
            bars << QuoteBar{parts[0] == u"1", parts[1].toDouble(),
                             QColor::fromRgba64(QRgba64::fromRgba64(parts[2].toULongLong(nullptr, 16)))};
    }
    return bars;
}

QVariant BlockRule::encoded() const {
    return QStringLiteral("%1 %2 %3")
        .arg(QString::number(below, 'g', QLocale::FloatingPointShortest))
        .arg(QString::number(thickness, 'g', QLocale::FloatingPointShortest))
        .arg(QString::number(quint64(color.rgba64()), 16));
}

std::optional<BlockRule> BlockRule::of(const QTextFormat& format) {
    const QString encoded = format.stringProperty(MarkdownProperty::rule);
    const QList<QStringView> parts = QStringView(encoded).split(u' ');
    if (parts.size() != 3) return std::nullopt;
    return BlockRule{parts[0].toDouble(), parts[1].toDouble(),
                     QColor::fromRgba64(QRgba64::fromRgba64(parts[2].toULongLong(nullptr, 16)))};
}

void MarkdownRendering::leave() {
    settleQuoteRoom();
    cursor_ = frames_.takeLast()->lastCursorPosition();
    cursor_.movePosition(QTextCursor::NextBlock);
    freshBlock_ = true;
    makeHairline();
}

void MarkdownRendering::settleQuoteRoom() {
    if (quoteRoomOwed_ == 0) return;
    QTextBlockFormat last = cursor_.blockFormat();
    last.setBottomMargin(last.bottomMargin() + std::exchange(quoteRoomOwed_, 0));
    cursor_.setBlockFormat(last);
}

void MarkdownRendering::makeHairline() {
    settleQuoteRoom();
    // The text system drops the room a block keeps below it where a frame follows, and a ruled
    // block's rule stands there: a hairline after it keeps it.
    if (!freshBlock_ && cursor_.blockFormat().hasProperty(MarkdownProperty::rule)) {
        cursor_.insertBlock(QTextBlockFormat(), QTextCharFormat());
        freshBlock_ = true;
    }
    // The empty blocks the text system keeps before and after a frame show as hairlines
    // unless text goes into them.
    if (!freshBlock_) return;
    QTextBlockFormat hairline;
    hairline.setLineHeight(0, QTextBlockFormat::FixedHeight);
    cursor_.setBlockFormat(hairline);
}
