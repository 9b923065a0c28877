#pragma once

#include "Platform/Async/MainExecutor.h"
#include "TolvaCore/Chat/MarkdownBlock.h"
#include "TolvaUI/Chat/ChatInlineMarkdown.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

// An agent's markdown text in the chat: a column of runs, each stretch of paragraphs,
// headings and lists one selectable prose view, every code block, quote, table and rule
// a view of its own. The text is parsed once, when the view is made or given a new text.
class ChatMarkdownView final : public QWidget {
    Q_OBJECT
public:
    struct Run {
        bool prose = false;
        // A prose run's paragraphs, headings and lists; else the one standalone block.
        std::vector<MarkdownBlock> blocks;
        friend bool operator==(const Run&, const Run&) = default;
    };

    explicit ChatMarkdownView(QString source, QWidget* parent = nullptr,
                              Platform::MainExecutor& executor = Platform::MainExecutor::main());

    static std::vector<Run> group(const std::vector<MarkdownBlock>& blocks);
    // A fence whose first word of the info string is "mermaid", in any case.
    static bool isDiagram(const std::optional<QString>& language);

    // Shows another text. A view keeps its place: one whose run is unchanged stays as it is, a
    // code block whose code changed keeps its colours until the new ones come; others are new.
    void setSource(QString source);

    const QString& source() const { return source_; }
    const std::vector<Run>& runs() const { return runs_; }
    // The view of each run, in order.
    const std::vector<QWidget*>& runViews() const { return views_; }

private:
    QWidget* runView(const Run& run, const std::shared_ptr<ChatInlineMarkdown::Converted>& converted);
    QWidget* blockView(const MarkdownBlock& block, const std::shared_ptr<ChatInlineMarkdown::Converted>& converted);

    Platform::MainExecutor& executor_;
    QString source_;
    std::vector<Run> runs_;
    std::vector<QWidget*> views_;
};
