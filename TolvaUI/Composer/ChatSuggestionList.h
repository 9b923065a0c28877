#pragma once

#include "TolvaCore/Chat/ChatCompletion.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

// One completion of the list: a file with its symbol and its path cut at the start, or a
// command with its description.
class ChatSuggestionRow final : public QAbstractButton {
    Q_OBJECT
public:
    ChatSuggestionRow(ChatCompletion completion, QWidget* parent = nullptr);

    const ChatCompletion& completion() const { return completion_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // "folder" or "doc" for a file, none for a command.
    QString symbol() const;
    // The file's path as it fits the row's width.
    QString shownPath() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRect() const;
    ChatCompletion completion_;
    bool selected_ = false;
};

// The completions offered above the chat's input field, the selected one highlighted and
// kept in view; a click reports its row through `choose`. Keys and accepting are the
// composer's.
class ChatSuggestionList final : public QWidget {
    Q_OBJECT
public:
    ChatSuggestionList(std::vector<ChatCompletion> suggestions, int selected,
                       std::function<void(const ChatCompletion&)> choose, QWidget* parent = nullptr);

    // Rows are kept for completions that stay, by identity.
    void setSuggestions(std::vector<ChatCompletion> suggestions);
    // An index outside the list marks no row. A new one is scrolled just into view.
    void setSelected(int selected);

    const std::vector<ChatSuggestionRow*>& rows() const { return rows_; }
    QScrollArea& scrollArea() const { return *scroll_; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void mark();
    // The list shows at most eight rows.
    static int heightFor(std::size_t count);
    std::function<void(const ChatCompletion&)> choose_;
    QScrollArea* scroll_;
    QVBoxLayout* column_;
    std::vector<ChatSuggestionRow*> rows_;
    int selected_;
};
