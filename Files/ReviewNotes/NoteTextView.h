#pragma once

#include "TolvaUI/Composer/BoundTextView.h"

#include <QColor>

// The field a review note is typed in: Return submits, Shift+Return breaks the line, Escape
// cancels, Ctrl+Return submits too. It grows with its text from one line to ten, and takes
// the keyboard focus once shown, with the caret after its text.
class NoteTextView final : public BoundTextView {
    Q_OBJECT
public:
    static constexpr int verticalInset = 3;
    static constexpr int maximumLines = 10;
    static constexpr int unproposedWidth = 300;

    explicit NoteTextView(QWidget* parent = nullptr);

    std::function<void()> cancel;
    // The text and caret colour; the placeholder takes it at 0.45.
    void setTextColor(const QColor& color);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
