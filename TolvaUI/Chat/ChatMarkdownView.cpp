/*
 * Turns markdown source into a column of child widgets and updates that column in place when the
 * text changes. The parsed blocks are folded into runs by group, and runView builds one widget per
 * run, passing standalone blocks on to blockView. source_, runs_ and views_ describe the same
 * text: views_[i] shows runs_[i] at place i of the column, and both the constructor and setSource
 * leave the three in step. Inline texts are collected before any widget is built, so that one
 * shared Converted can be handed to all of them.
 */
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

// A kind not listed here joins a prose run in group, so it has to be one that ChatProseView takes.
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
        // The left margin keeps the text clear of the bar, which is painted straight onto this
        // widget.
        row->setContentsMargins(MarkdownStyle::quoteBarWidth + MarkdownStyle::quoteSpacing, 0, 0, 0);
        row->addWidget(new ChatInlineText(
            text, {ChatStyle::Prose::bodySize, QFont::Normal, &ChatPalette::secondary, ChatStyle::Prose::lineSpacing},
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
        // Paragraph, list, code, paragraph gives three runs: prose with two blocks, the code,
        // prose with one. Two code blocks in a row stay two runs, so a run that is not prose holds
        // exactly one block and blocks.front() is its whole content.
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
    // Skipping empty parts lets "  Mermaid x" match despite its leading spaces. A string of spaces
    // alone gives an empty list, hence the check before front().
    const QStringList words = language->split(u' ', Qt::SkipEmptyParts);
    return !words.isEmpty() && words.front().toLower() == u"mermaid";
}

namespace {

// The inline texts of the runs, as their views show them.
QStringList inlineTexts(const std::vector<ChatMarkdownView::Run>& runs) {
    QStringList texts;
    for (const ChatMarkdownView::Run& run : runs) {
        // Code and rule runs match no branch, as they have no inline text to convert.
        if (run.prose)
            texts += ChatProseView::inlineTexts(run.blocks);
        else if (const auto* quote = std::get_if<MarkdownBlock::Quote>(&run.blocks.front().value))
            texts << quote->text;
        else if (const auto* table = std::get_if<MarkdownBlock::Table>(&run.blocks.front().value))
            texts += ChatTable::shownCells(*table);
    }
    return texts;
}

// A code block (not a diagram) in the language.
const MarkdownBlock::Code* plainCode(const ChatMarkdownView::Run& run) {
    // A non-null result also tells setSource which widget it has, since blockView makes a
    // ChatCodeBlock for exactly these runs.
    const auto* code = run.prose ? nullptr : std::get_if<MarkdownBlock::Code>(&run.blocks.front().value);
    return code && !ChatMarkdownView::isDiagram(code->language) ? code : nullptr;
}

}  // namespace

// The runs are parsed from the member source_, so source_ must stay declared before runs_ in the
// class.
ChatMarkdownView::ChatMarkdownView(QString source, QWidget* parent, Platform::MainExecutor& executor)
    : QWidget(parent), executor_(executor), source_(std::move(source)), runs_(group(MarkdownBlock::parse(source_))) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(MarkdownStyle::runSpacing);
    // Every inline text of the message in one pass of the parser.
    const auto converted = std::make_shared<ChatInlineMarkdown::Converted>(inlineTexts(runs_));
    for (const Run& run : runs_) {
        views_.push_back(runView(run, converted));
        column->addWidget(views_.back());
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Runs are compared by position. Text added to the last paragraph changes only the last run, while
// a new block near the top shifts the later ones and can rebuild every view after it.
void ChatMarkdownView::setSource(QString source) {
    if (source == source_) return;
    source_ = std::move(source);
    std::vector<Run> runs = group(MarkdownBlock::parse(source_));
    std::vector<Run> changed;
    // The same comparison as in the loop below, so the texts of each run that gets a new view are
    // in converted.
    for (size_t index = 0; index < runs.size(); ++index)
        if (index >= runs_.size() || runs_[index] != runs[index]) changed.push_back(runs[index]);
    const auto converted = std::make_shared<ChatInlineMarkdown::Converted>(inlineTexts(changed));
    auto* column = static_cast<QVBoxLayout*>(layout());
    for (size_t index = 0; index < runs.size(); ++index) {
        const Run& run = runs[index];
        if (index < runs_.size()) {
            if (runs_[index] == run) {
                // "Copy All" copies the whole new text.
                if (auto* prose = qobject_cast<ChatProseView*>(views_[index])) prose->setMarkdown(source_);
                continue;
            }
            // was points into the old runs_, which is why runs_ is replaced only after the loop.
            const auto* was = plainCode(runs_[index]);
            const auto* code = plainCode(run);
            if (was && code && was->language == code->language) {
                static_cast<ChatCodeBlock*>(views_[index])->setText(code->text);
                continue;
            }
        }
        QWidget* view = runView(run, converted);
        if (index < views_.size()) {
            // replaceWidget hands back the old layout item, which the caller must delete. The old
            // widget is not deleted with it and remains a child of this view, so it goes
            // separately.
            delete column->replaceWidget(views_[index], view);
            delete views_[index];
            views_[index] = view;
        } else {
            column->addWidget(view);
            views_.push_back(view);
        }
    }
    // With five old views and three new runs, the last two views go; a deleted widget leaves its
    // layout by itself.
    for (; views_.size() > runs.size(); views_.pop_back()) delete views_.back();
    runs_ = std::move(runs);
    updateGeometry();
}

QWidget* ChatMarkdownView::runView(const Run& run, const std::shared_ptr<ChatInlineMarkdown::Converted>& converted) {
    // Prose views get the whole source_, not just their run, so source_ must already hold the new
    // text when this is called.
    if (run.prose) return new ChatProseView(run.blocks, source_, this, converted);
    return blockView(run.blocks.front(), converted);
}

QWidget* ChatMarkdownView::blockView(const MarkdownBlock& block,
                                     const std::shared_ptr<ChatInlineMarkdown::Converted>& converted) {
    if (const auto* code = std::get_if<MarkdownBlock::Code>(&block.value)) {
        if (isDiagram(code->language)) return new ChatMermaidBlock(code->text, this);
        return new ChatCodeBlock(code->text, code->language, this, executor_);
    }
    if (const auto* quote = std::get_if<MarkdownBlock::Quote>(&block.value))
        return new QuoteView(quote->text, converted, this);
    if (const auto* table = std::get_if<MarkdownBlock::Table>(&block.value))
        return new ChatTable(*table, this, converted);
    // Only a rule is left here, because runView keeps prose runs away from this method.
    return new ChatRuleLine(MarkdownStyle::ruleHeight, MarkdownStyle::rulePadding, this);
}
