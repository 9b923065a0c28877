#pragma once

#include "Platform/Async/MainExecutor.h"
#include "TolvaCore/Theme/CodeColors.h"
#include "TolvaUI/Chat/ChatCodeHighlighter.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class ChatCodeText;
class ChatCopyButton;

// Fenced code of a chat: the code in the code font, coloured by the window's highlighter
// when its language is known, in a rounded box with a copy button. Shows plain code first.
class ChatCodeBlock final : public QWidget {
    Q_OBJECT
public:
    ChatCodeBlock(QString text, std::optional<QString> language, QWidget* parent = nullptr,
                  Platform::MainExecutor& executor = Platform::MainExecutor::main());

    // The text of a growing message; what was highlighted stays until the new run ends.
    void setText(QString text);
    const QString& text() const { return text_; }
    // The language tag as the caller gave it; none when it had none.
    const std::optional<QString>& language() const { return language_; }
    // The info string's first word, as written.
    static std::optional<QString> displayLanguage(const std::optional<QString>& language);
    // The window's code colours, else those of the built-in theme of its family.
    CodeColors codeColors() const;
    // The code as shown: plain, or with its coloured runs.
    const AttributedCode& shownCode() const { return shown_; }
    bool isCopied() const { return copied_; }
    void copyCode();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Key {
        QString text;
        std::optional<QString> language;
        CodeColors colors;
        bool operator==(const Key&) const = default;
    };
    Key currentKey() const;
    // Starts a run when the key changed since the last one.
    void highlight();
    void show(AttributedCode code);
    // Colours of the environment: the label's, the plain code's, and a new run for the key.
    void applyColors();

    Platform::MainExecutor& executor_;
    QString text_;
    std::optional<QString> language_;
    std::optional<Key> runKey_;
    quint64 run_ = 0;  // the current run; older answers are dropped
    AttributedCode shown_;
    bool copied_ = false;
    QWidget* header_ = nullptr;
    QLabel* languageLabel_ = nullptr;
    ChatCodeText* code_ = nullptr;
    ChatCopyButton* copy_ = nullptr;
};
