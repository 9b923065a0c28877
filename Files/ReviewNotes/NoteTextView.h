#pragma once

#include "TolvaUI/Composer/PlaceholderTextView.h"

#include <QColor>

#include <functional>

// The field a review note is typed in: Return submits, Shift+Return breaks the line, Escape
// cancels, Ctrl+Return submits too. It grows with its text from one line to ten, and takes
// the keyboard focus once shown, with the caret after its text.
class NoteTextView final : public PlaceholderTextView {
    Q_OBJECT
public:
    static constexpr int verticalInset = 3;
    static constexpr int maximumLines = 10;
    static constexpr int unproposedWidth = 300;

    explicit NoteTextView(QWidget* parent = nullptr);

    std::function<void()> submit;
    std::function<void()> cancel;
    // Each edit the user makes, with the whole text.
    std::function<void(const QString&)> onTextChange;

    // Replaces the shown text only when it differs, so the caret stays where typing left it.
    void setText(const QString& text);
    QString text() const { return toPlainText(); }
    // The text and caret colour; the placeholder takes it at 0.45.
    void setTextColor(const QColor& color);

    // Twice the inset plus the text's height, at least one line and at most ten.
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
    bool isSettingText_ = false;
};
