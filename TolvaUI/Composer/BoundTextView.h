#pragma once

#include "TolvaUI/Composer/PlaceholderTextView.h"

#include <functional>

// A text view over a text kept elsewhere: it reports each edit the user makes, takes a text
// given from outside only when it differs (so typing keeps its caret), runs `submit` on
// Ctrl+Return, and fits its height to its text between a least and a most number of lines.
class BoundTextView : public PlaceholderTextView {
    Q_OBJECT
public:
    struct Fit {
        int minimumLines;
        int maximumLines;
        int verticalInset;    // above the text and below it
        int horizontalInset;  // on each side of the text
        int unproposedWidth;  // asked for while no width is known
        // A text of more lines shows a vertical scroll bar; within them the view shows none,
        // as Qt's view would otherwise count a line that ends on its last pixel as cut off.
        bool scrollsBeyondMaximum;
    };

    BoundTextView(Fit fit, QWidget* parent);

    std::function<void()> submit;

    // An equal text is left alone; a new one has the caret after it.
    void setText(const QString& text);
    QString text() const { return toPlainText(); }

    // The insets and the text's height, within the least and the most lines.
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // Each edit the user makes, with the whole text.
    void onTextChange(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitHeight();
    double textHeight(int width) const;
    Fit fit_;
    bool isSettingText_ = false;
};
