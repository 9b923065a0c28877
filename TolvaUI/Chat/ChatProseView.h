#pragma once

#include "TolvaCore/Chat/MarkdownBlock.h"
#include "TolvaUI/Chat/ChatInlineMarkdown.h"
#include "TolvaUI/Chat/ChatRichText.h"

#include <QColor>

#include <memory>
#include <vector>

class QMenu;

// The colours prose is built with.
struct ProseColors {
    QColor text;
    QColor marker;          // bullets, numbers and open boxes
    QColor codeBackground;  // behind inline code
    QColor accent;          // links and ticked boxes
};

// One prose run of a chat message: its paragraphs, headings and list items as one
// selectable text, whose "Copy All" copies the markdown it was given.
class ChatProseView final : public ChatRichText {
    Q_OBJECT
public:
    // The blocks' runs come from the message's conversions, or the run's own without them.
    ChatProseView(std::vector<MarkdownBlock> blocks, QString markdown, QWidget* parent = nullptr,
                  std::shared_ptr<ChatInlineMarkdown::Converted> converted = {});

    // What "Copy All" copies.
    const QString& markdown() const { return markdown_; }
    void setMarkdown(QString markdown) { markdown_ = std::move(markdown); }
    // Paragraphs, headings and list items, one text block each; other blocks add nothing.
    static void buildProse(QTextDocument& document, const std::vector<MarkdownBlock>& blocks, const ProseColors& colors,
                           ChatInlineMarkdown::Converted& converted);
    // The inline texts of paragraphs, headings and list items, in order.
    static QStringList inlineTexts(const std::vector<MarkdownBlock>& blocks);
    // The standard menu under "Copy All" and a separator.
    QMenu* createContextMenu(const QPoint& position);
    void copyAll() const;

protected:
    void build(QTextDocument& document) const override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::vector<MarkdownBlock> blocks_;
    QString markdown_;
    std::shared_ptr<ChatInlineMarkdown::Converted> converted_;
};
