/*
 * Turns a run of markdown blocks into the single text document that the base class lays out,
 * paints and selects from. The base calls build() on each refresh; it picks the colours from the
 * widget's environment and hands them to buildProse, where a ProseWriter opens a text block and
 * then fills it with converted inline runs. The markdown source is kept beside the blocks and
 * serves "Copy All" alone, so setMarkdown changes nothing on screen.
 */
#include "TolvaUI/Chat/ChatProseView.h"

#include "TolvaUI/Chat/ChatInlineMarkdown.h"
#include "TolvaUI/Chat/ChatPalette.h"
#include "TolvaUI/Chat/ChatStyle.h"
#include "TolvaUI/Style.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <array>
#include <optional>

namespace Prose = ChatStyle::Prose;

namespace {

QFont systemFont(double size, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPointSizeF(Style::typePoints(size));
    font.setWeight(weight);
    return font;
}

// Levels outside 1 to 3 take the nearest size: a level 5 heading becomes 3 and reads index 2.
double headingSize(int level) { return Prose::headingSizes[std::clamp(level, 1, 3) - 1]; }

// A box goes before a number and a number before a bullet, so a numbered task shows its box.
// Bullets are filled at depth 0 and hollow below it.
QString markerOf(const MarkdownListItem& item) {
    if (item.checked) return *item.checked ? QStringLiteral("\u2611") : QStringLiteral("\u2610");
    if (item.number) return *item.number;
    return item.depth == 0 ? QStringLiteral("\u2022") : QStringLiteral("\u25E6");
}

// Appends to the prose one text block at a time: the first takes no line feed and no
// spacing before.
class ProseWriter {
public:
    // Keeps references to the document, colours and conversions, so a writer must not outlive
    // them.
    ProseWriter(QTextDocument& document, const ProseColors& colors, ChatInlineMarkdown::Converted& converted)
        : document_(document), cursor_(&document), colors_(colors), converted_(converted),
          base_(systemFont(Prose::bodySize, QFont::Normal)),
          body_(format(base_, colors.text), colors.codeBackground, colors.accent) {
        // Block breaks carry the base font; without a format of their own they would take on that
        // of the text before, such as a heading's.
        lineFeed_.setFont(base_);
    }

    // How wide a marker is in the base font, each marker measured once.
    double markerWidth(const QString& marker) {
        for (const auto& [known, width] : markerWidths_)
            if (known == marker) return width;
        return markerWidths_.emplace_back(marker, QFontMetricsF(base_).horizontalAdvance(marker)).second;
    }

    void start(QTextBlockFormat format, int spacingBefore) {
        format.setLineHeight(Prose::lineSpacing, QTextBlockFormat::LineDistanceHeight);
        // An empty document already has one block, which is formatted in place; inserting another
        // would leave a blank line on top. If that block got no text, the next start takes it over
        // as well.
        if (document_.isEmpty()) {
            format.setTopMargin(0);
            cursor_.setBlockFormat(format);
            return;
        }
        format.setTopMargin(spacingBefore);
        cursor_.insertBlock(format, lineFeed_);
    }

    void body(const QString& text) { body_.append(cursor_, converted_.runs(text)); }

    void heading(int level, const QString& text) {
        // Must clamp as headingSize does, so that the slot and the size belong to the same level.
        std::optional<ChatInlineMarkdown::Formats>& formats = headings_[size_t(std::clamp(level, 1, 3) - 1)];
        if (!formats)
            formats.emplace(format(systemFont(headingSize(level), QFont::DemiBold), colors_.text),
                            colors_.codeBackground, colors_.accent);
        formats->append(cursor_, converted_.runs(text));
    }

    // The tab carries the text on to the stop that buildProse sets for the item.
    void marker(const QString& marker, const QColor& color) {
        cursor_.insertText(marker + u'\t', format(base_, color));
    }

private:
    static QTextCharFormat format(const QFont& font, const QColor& color) {
        QTextCharFormat format;
        format.setFont(font);
        format.setForeground(color);
        return format;
    }

    QTextDocument& document_;
    QTextCursor cursor_;
    const ProseColors& colors_;
    ChatInlineMarkdown::Converted& converted_;
    // Declared ahead of body_, whose initialiser reads it.
    QFont base_;
    QTextCharFormat lineFeed_;
    ChatInlineMarkdown::Formats body_;
    // Of the three heading sizes, made when one is first written.
    std::array<std::optional<ChatInlineMarkdown::Formats>, 3> headings_;
    std::vector<std::pair<QString, double>> markerWidths_;
};

}  // namespace

// Covers the same block kinds as buildProse, since these are the texts the constructor has
// converted for it.
QStringList ChatProseView::inlineTexts(const std::vector<MarkdownBlock>& blocks) {
    QStringList texts;
    for (const MarkdownBlock& block : blocks) {
        if (const auto* paragraph = std::get_if<MarkdownBlock::Paragraph>(&block.value))
            texts << paragraph->text;
        else if (const auto* heading = std::get_if<MarkdownBlock::Heading>(&block.value))
            texts << heading->text;
        else if (const auto* list = std::get_if<MarkdownBlock::List>(&block.value))
            for (const MarkdownListItem& item : list->items) texts << item.text;
    }
    return texts;
}

// Without shared conversions the view makes its own from blocks_, which must be initialised by
// then: the member order matters.
ChatProseView::ChatProseView(std::vector<MarkdownBlock> blocks, QString markdown, QWidget* parent,
                             std::shared_ptr<ChatInlineMarkdown::Converted> converted)
    : ChatRichText(Wrapping::wraps, parent), blocks_(std::move(blocks)), markdown_(std::move(markdown)),
      converted_(converted ? std::move(converted)
                           : std::make_shared<ChatInlineMarkdown::Converted>(inlineTexts(blocks_))) {
    // Called here and not in the base constructor, where the virtual build() would not yet reach
    // this class.
    refresh();
}

void ChatProseView::build(QTextDocument& document) const {
    const ChatPalette palette = ChatPalette::of(*this);
    buildProse(document, blocks_, {palette.text, palette.tertiary, palette.raised, linkColor()}, *converted_);
}

void ChatProseView::buildProse(QTextDocument& document, const std::vector<MarkdownBlock>& blocks,
                               const ProseColors& colors, ChatInlineMarkdown::Converted& converted) {
    ProseWriter writer(document, colors, converted);
    for (const MarkdownBlock& block : blocks) {
        if (const auto* paragraph = std::get_if<MarkdownBlock::Paragraph>(&block.value)) {
            writer.start({}, Prose::paragraphSpacing);
            writer.body(paragraph->text);
        } else if (const auto* heading = std::get_if<MarkdownBlock::Heading>(&block.value)) {
            // Levels 1 and 2 get the major spacing, 3 and deeper the minor.
            writer.start({}, heading->level < 3 ? Prose::majorHeadingSpacing : Prose::minorHeadingSpacing);
            writer.heading(heading->level, heading->text);
        } else if (const auto* list = std::get_if<MarkdownBlock::List>(&block.value)) {
            bool first = true;
            for (const MarkdownListItem& item : list->items) {
                const QString marker = markerOf(item);
                // Wrapped lines and the text after the marker start at one tab stop.
                const double indent = item.depth * Prose::depthIndent;
                // Say the depth indent is 16, the marker 6 wide and the gap 8. An item at depth 1
                // has indent 16 and textStart 30; its first line is pulled back by 14 to 16, and
                // the tab stop 14 further on brings the text to 30, where wrapped lines start too.
                const double textStart = indent + writer.markerWidth(marker) + Prose::markerGap;
                QTextBlockFormat format;
                format.setLeftMargin(textStart);
                format.setTextIndent(indent - textStart);
                // Tab stops count from where the first line starts.
                format.setTabPositions({QTextOption::Tab(textStart - indent, QTextOption::LeftTab)});
                writer.start(format, first ? Prose::firstItemSpacing : Prose::itemSpacing);
                // Only a ticked box takes the accent; an open box counts as false, and so does an
                // item without one.
                writer.marker(marker, item.checked.value_or(false) ? colors.accent : colors.marker);
                writer.body(item.text);
                first = false;
            }
        }
    }
}

QMenu* ChatProseView::createContextMenu(const QPoint& position) {
    QMenu* menu = createStandardContextMenu(position);
    auto* copyAllAction = new QAction(tr("Copy All"), menu);
    connect(copyAllAction, &QAction::triggered, this, &ChatProseView::copyAll);
    // Listed before the insertions, so both new entries land ahead of the first standard one,
    // "Copy All" above the separator. A null entry would put them at the end.
    const QList<QAction*> actions = menu->actions();
    QAction* before = actions.isEmpty() ? nullptr : actions.front();
    menu->insertAction(before, copyAllAction);
    menu->insertSeparator(before);
    return menu;
}

// Copies the whole source with its markup, whatever is selected.
void ChatProseView::copyAll() const {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(markdown_);
}

void ChatProseView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createContextMenu(event->pos());
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
