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

namespace Prose = ChatStyle::Prose;

namespace {

QFont systemFont(double size, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPointSizeF(Style::typePoints(size));
    font.setWeight(weight);
    return font;
}

double headingSize(int level) {
    return Prose::headingSizes[std::clamp(level, 1, 3) - 1];
}

QString markerOf(const MarkdownListItem& item) {
    if (item.checked) return *item.checked ? QStringLiteral("\u2611") : QStringLiteral("\u2610");
    if (item.number) return *item.number;
    return item.depth == 0 ? QStringLiteral("\u2022") : QStringLiteral("\u25E6");
}

// Appends to the prose one text block at a time: the first takes no line feed and no
// spacing before.
class ProseWriter {
public:
    ProseWriter(QTextDocument& document, const ProseColors& colors)
        : document_(document), cursor_(&document), colors_(colors), base_(systemFont(Prose::bodySize, QFont::Normal)) {}

    const QFont& base() const { return base_; }

    void start(QTextBlockFormat format, int spacingBefore) {
        format.setLineHeight(Prose::lineSpacing, QTextBlockFormat::LineDistanceHeight);
        if (document_.isEmpty()) {
            format.setTopMargin(0);
            cursor_.setBlockFormat(format);
            return;
        }
        format.setTopMargin(spacingBefore);
        QTextCharFormat lineFeed;
        lineFeed.setFont(base_);
        cursor_.insertBlock(format, lineFeed);
    }

    void text(const QString& text, const QFont& font, const QColor& color) {
        QTextCharFormat format;
        format.setFont(font);
        format.setForeground(color);
        ChatInlineMarkdown::append(cursor_, text, format, colors_.codeBackground, colors_.accent);
    }

    void marker(const QString& marker, const QColor& color) {
        QTextCharFormat format;
        format.setFont(base_);
        format.setForeground(color);
        cursor_.insertText(marker + u'\t', format);
    }

private:
    QTextDocument& document_;
    QTextCursor cursor_;
    const ProseColors& colors_;
    QFont base_;
};

}  // namespace

ChatProseView::ChatProseView(std::vector<MarkdownBlock> blocks, QString markdown, QWidget* parent)
    : ChatRichText(Wrapping::wraps, parent), blocks_(std::move(blocks)), markdown_(std::move(markdown)) {
    refresh();
}

void ChatProseView::build(QTextDocument& document) const {
    const ChatPalette palette = ChatPalette::of(*this);
    buildProse(document, blocks_, {palette.text, palette.tertiary, palette.raised, linkColor()});
}

void ChatProseView::buildProse(QTextDocument& document, const std::vector<MarkdownBlock>& blocks,
                               const ProseColors& colors) {
    ProseWriter writer(document, colors);
    for (const MarkdownBlock& block : blocks) {
        if (const auto* paragraph = std::get_if<MarkdownBlock::Paragraph>(&block.value)) {
            writer.start({}, Prose::paragraphSpacing);
            writer.text(paragraph->text, writer.base(), colors.text);
        } else if (const auto* heading = std::get_if<MarkdownBlock::Heading>(&block.value)) {
            writer.start({}, heading->level < 3 ? Prose::majorHeadingSpacing : Prose::minorHeadingSpacing);
            writer.text(heading->text, systemFont(headingSize(heading->level), QFont::DemiBold), colors.text);
        } else if (const auto* list = std::get_if<MarkdownBlock::List>(&block.value)) {
            bool first = true;
            for (const MarkdownListItem& item : list->items) {
                const QString marker = markerOf(item);
                // Wrapped lines and the text after the marker start at one tab stop.
                const double indent = item.depth * Prose::depthIndent;
                const double textStart =
                    indent + QFontMetricsF(writer.base()).horizontalAdvance(marker) + Prose::markerGap;
                QTextBlockFormat format;
                format.setLeftMargin(textStart);
                format.setTextIndent(indent - textStart);
                // Tab stops count from where the first line starts.
                format.setTabPositions({QTextOption::Tab(textStart - indent, QTextOption::LeftTab)});
                writer.start(format, first ? Prose::firstItemSpacing : Prose::itemSpacing);
                writer.marker(marker, item.checked.value_or(false) ? colors.accent : colors.marker);
                writer.text(item.text, writer.base(), colors.text);
                first = false;
            }
        }
    }
}

QMenu* ChatProseView::createContextMenu(const QPoint& position) {
    QMenu* menu = createStandardContextMenu(position);
    auto* copyAllAction = new QAction(tr("Copy All"), menu);
    connect(copyAllAction, &QAction::triggered, this, &ChatProseView::copyAll);
    const QList<QAction*> actions = menu->actions();
    QAction* before = actions.isEmpty() ? nullptr : actions.front();
    menu->insertAction(before, copyAllAction);
    menu->insertSeparator(before);
    return menu;
}

void ChatProseView::copyAll() const {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(markdown_);
}

void ChatProseView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createContextMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
