#pragma once

#include "TolvaUI/Chat/ChatRowActions.h"

#include <QScrollArea>
#include <QWidget>

#include <vector>

class ChatPlainText;
class QTextBlock;

// Everything a tool call carried beyond its line, in order: its images, the sub-agent's
// conversation, the whole command, the to-dos, the body, the diffs, the output and a
// failing exit code. Each part only when it has something to show.
class ChatToolDetails final : public QWidget {
    Q_OBJECT
public:
    ChatToolDetails(const ChatTool& tool, const ChatRowActions& actions, QWidget* parent = nullptr);

    // Whether the subject is shown whole as code: several lines, or a long command.
    static bool showsSubjectAsCode(const ChatTool& tool);
    static bool showsOutput(const ChatTool& tool);
};

// The entries of a to-do list with their status symbols; done ones struck through.
class ChatTodoList final : public QWidget {
    Q_OBJECT
public:
    explicit ChatTodoList(const std::vector<ChatTodo>& todos, QWidget* parent = nullptr);
};

// Command output in the code font, scrolling inside at most 240 points.
class ChatOutputView final : public QScrollArea {
    Q_OBJECT
public:
    explicit ChatOutputView(const QString& text, QWidget* parent = nullptr);
    ChatPlainText* text() const { return text_; }
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ChatPlainText* text_;
};

// One file change: a header with the file's name and counts, then its diff lines, the
// added ones tinted green and the removed ones red; at most 400 lines.
class ChatDiffView final : public QWidget {
    Q_OBJECT
public:
    explicit ChatDiffView(const ChatFileChange& change, QWidget* parent = nullptr);
    // The diff's lines as drawn.
    static QStringList shownLines(const QString& diff);

protected:
    void paintEvent(QPaintEvent* event) override;
};
