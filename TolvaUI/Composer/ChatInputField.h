#pragma once

#include "Platform/Async/MainExecutor.h"
#include "TolvaUI/Composer/PlaceholderTextView.h"

#include <functional>
#include <optional>

class InterfaceStyle;

// The keys the field offers its host before acting on them.
enum class ChatInputKey { up, down, tab, enter, escape };

// The multi-line field in which a chat's prompt is written. The host sets the draft with
// setText() and hears the user's edits through draftEdited(); the text is exchanged only
// while no input-method composition is open. Return sends, Shift+Return and Alt+Return
// break the line, Ctrl+Return always sends; the host may claim Up, Down, Tab, Return and
// Escape first. The field grows from minLines to 8 lines, then scrolls.
class ChatInputField final : public PlaceholderTextView {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> submit;
        std::function<void()> onEscape;
        // Files and pictures pasted into the field; without it pastes are text.
        std::function<void(std::vector<ChatAttachment>)> onPasteFiles;
        // True when the host consumed the key; without it the field acts on every key.
        std::function<bool(ChatInputKey)> onKey;
    };

    // Takes keyboard focus once shown, and again whenever the focus request changes. The
    // caret blinks on the executor's clock, in the style's text accent.
    ChatInputField(Actions actions, int focusRequest, int minLines, const InterfaceStyle& style,
                   Platform::MainExecutor& executor = Platform::MainExecutor::main(), QWidget* parent = nullptr);
    ~ChatInputField() override;

    void setActions(Actions actions);
    // The host's draft: replaces the text, caret at its end, unless it is the text the
    // field last exchanged; ignored while a composition is open.
    void setText(const QString& text);
    void setFocusRequest(int request);

    // The height for a width: 8 points plus between minLines and 8 lines, rounded up.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // 300 wide while the field has no width of its own.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The default height of one line in the field's font.
    qreal lineHeight() const;
    // The text accent, else the platform's accent.
    QColor caretColor() const;

signals:
    // The user's edit, outside a composition.
    void draftEdited(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The laid-out text's height at the width the text gets out of `width`.
    qreal textHeight(int width) const;
    // The scroller shows once the text is more than a point taller than 8 lines.
    void fitScroller();
    void compositionChanged();
    // Hands the text to the host unless it is the text last exchanged.
    void writeBack();
    // On the next turn of the event loop, if the field is still shown.
    void askForFocus();
    bool offer(ChatInputKey key) const;
    // The caret shows at once after every move and edit, then blinks while focused.
    void restartBlink();
    void scheduleBlink();

    Actions actions_;
    int focusRequest_;
    int minLines_;
    QString lastSent_;
    const InterfaceStyle& style_;
    Platform::MainExecutor& executor_;
    Platform::ScheduledAction blink_;
    bool caretShown_ = true;
    // Measured once per font.
    mutable std::optional<qreal> lineHeight_;
};
