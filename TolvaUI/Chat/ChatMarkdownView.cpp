#include "TolvaUI/Chat/ChatMarkdownView.h"

#include "TolvaUI/Chat/ChatCodeBlock.h"
#include "TolvaUI/Chat/ChatInlineText.h"
#include "TolvaUI/Chat/ChatMermaidBlock.h"
#include "TolvaUI/Chat/ChatPalette.h"
#include "TolvaUI/Chat/ChatProseView.h"
#include "TolvaUI/Chat/ChatStyle.h"
#include "TolvaUI/Chat/ChatTable.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace MarkdownStyle = ChatStyle::Markdown;

namespace {

bool standsAlone(const MarkdownBlock& block) {
    return std::holds_alternative<MarkdownBlock::Code>(block.value) ||
           std::holds_alternative<MarkdownBlock::Quote>(block.value) ||
           std::holds_alternative<MarkdownBlock::Table>(block.value) ||
           std::holds_alternative<MarkdownBlock::Rule>(block.value);
}

// A quote: a bar in the raised colour beside its text in the secondary colour.
class QuoteView final : public QWidget {
public:
    QuoteView(const QString& text, const std::shared_ptr<ChatInlineMarkdown::Converted>& converted, QWidget* parent)
        : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(MarkdownStyle::quoteBarWidth + MarkdownStyle::quoteSpacing, 0, 0, 0);
        row->addWidget(new ChatInlineText(text,
                                          {ChatStyle::Prose::bodySize, QFont::Normal, &ChatPalette::secondary,
                                           ChatStyle::Prose::lineSpacing},
                                          ChatRichText::Wrapping::wraps, this, converted));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath bar;
        bar.addRoundedRect(QRectF(0, 0, MarkdownStyle::quoteBarWidth, height()), MarkdownStyle::quoteBarRadius,
                           MarkdownStyle::quoteBarRadius);
        painter.fillPath(bar, ChatPalette::of(*this).raised);
    }
};

}  // namespace

std::vector<ChatMarkdownView::Run> ChatMarkdownView::group(const std::vector<MarkdownBlock>& blocks) {
    std::vector<Run> runs;
    for (const MarkdownBlock& block : blocks) {
        if (standsAlone(block))
            runs.push_back({false, {block}});
        else if (!runs.empty() && runs.back().prose)
            runs.back().blocks.push_back(block);
        else
            runs.push_back({true, {block}});
    }
    return runs;
}

bool ChatMarkdownView::isDiagram(const std::optional<QString>& language) {
    if (!language) return false;
    const QStringList words = language->split(u' ', Qt::SkipEmptyParts);
    return !words.isEmpty() && words.front().toLower() == u"mermaid";
}

ChatMarkdownView::ChatMarkdownView(QString source, QWidget* parent, Platform::MainExecutor& executor)
    : QWidget(parent), source_(std::move(source)), runs_(group(MarkdownBlock::parse(source_))) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(MarkdownStyle::runSpacing);
    // Every inline text of the message in one pass of the parser.
    QStringList texts;
    for (const Run& run : runs_) {
        if (run.prose)
            texts += ChatProseView::inlineTexts(run.blocks);
        else if (const auto* quote = std::get_if<MarkdownBlock::Quote>(&run.blocks.front().value))
            texts << quote->text;
        else if (const auto* table = std::get_if<MarkdownBlock::Table>(&run.blocks.front().value))
            texts += ChatTable::shownCells(*table);
    }
    const auto converted = std::make_shared<ChatInlineMarkdown::Converted>(texts);
    for (const Run& run : runs_)
        column->addWidget(run.prose ? new ChatProseView(run.blocks, source_, this, converted)
                                    : blockView(run.blocks.front(), converted, executor));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QWidget* ChatMarkdownView::blockView(const MarkdownBlock& block,
                                     const std::shared_ptr<ChatInlineMarkdown::Converted>& converted,
                                     Platform::MainExecutor& executor) {
    if (const auto* code = std::get_if<MarkdownBlock::Code>(&block.value)) {
        if (isDiagram(code->language)) return new ChatMermaidBlock(code->text, this);
        return new ChatCodeBlock(code->text, code->language, this, executor);
    }
    if (const auto* quote = std::get_if<MarkdownBlock::Quote>(&block.value)) return new QuoteView(quote->text, converted, this);
    if (const auto* table = std::get_if<MarkdownBlock::Table>(&block.value)) return new ChatTable(*table, this, converted);
    return new ChatRuleLine(MarkdownStyle::ruleHeight, MarkdownStyle::rulePadding, this);
}
