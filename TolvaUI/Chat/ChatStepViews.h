#pragma once

#include "TolvaUI/Chat/ChatRowActions.h"
#include "TolvaUI/Controls/HoverTracked.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <optional>
#include <vector>

class ChatLineText;
class ChatPriorityRow;
class ChatSymbol;

// One line of a group of steps: a symbol, a verb, a subject, a code snippet, trailing
// content and the chevron of a row that opens. The whole line is the button.
class StepLine final : public HoverTracked<QAbstractButton> {
    Q_OBJECT
public:
    struct Content {
        QString symbol;
        QString verb;
        QString subject;  // not shown when empty
        Qt::TextElideMode truncation = Qt::ElideRight;
        std::optional<QString> mono;
        std::optional<bool> isExpanded;  // none: nothing to open, no chevron
    };
    StepLine(Content content, QWidget* trailing, QWidget* parent = nullptr);

    const Content& content() const { return content_; }
    ChatLineText* subjectText() const { return subject_; }
    ChatSymbol* chevron() const { return chevron_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void hoverChanged() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Content content_;
    ChatPriorityRow* row_ = nullptr;
    ChatLineText* subject_ = nullptr;
    ChatLineText* mono_ = nullptr;
    ChatSymbol* chevron_ = nullptr;
};

// A coloured word on a capsule of its colour; the secondary text colour without one.
class ChatBadge final : public QWidget {
    Q_OBJECT
public:
    ChatBadge(QString text, std::optional<QColor> color, QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    std::optional<QColor> color_;
};

// The added and removed lines of tools' file changes: "+12 −3"; hidden when there are none.
class LineCounts final : public QWidget {
    Q_OBJECT
public:
    explicit LineCounts(const std::vector<ChatTool>& tools, QWidget* parent = nullptr);
    // The parts shown, "+12" and "−3", each only when at least 1.
    QStringList parts() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 added_ = 0;
    qint64 removed_ = 0;
};

// A block of thinking: "Thought" and its first line; opened, the whole text below.
class ChatThinkingStep final : public QWidget {
    Q_OBJECT
public:
    ChatThinkingStep(const QString& text, bool isExpanded, std::function<void()> toggle, QWidget* parent = nullptr);
    StepLine* line() const { return line_; }

private:
    StepLine* line_;
};

// A tool call: its line with line counts and status, and below it, when opened, its
// details; a closed to-do tool shows its list instead.
class ChatToolStep final : public QWidget {
    Q_OBJECT
public:
    ChatToolStep(const ChatTool& tool, bool isExpanded, bool isWaiting, const ChatRowActions& actions,
                 std::function<void()> toggle, QWidget* parent = nullptr);
    StepLine* line() const { return line_; }
    // The mark after the line counts: a badge, the spinning arc, or none.
    QWidget* statusMark() const { return mark_; }

private:
    StepLine* line_;
    QWidget* mark_ = nullptr;
};
