#pragma once

#include "TolvaCore/Theme/CodeColors.h"
#include "TolvaCore/Theme/CodeTheme.h"

#include <QColor>
#include <QLabel>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QuietIconButton;

// The strip above a diff: a row padded 12 points on each side, at least 30 high, in the
// callout text style, with a 1-point rule along its bottom. Its colours come from the
// document's code theme: text in the foreground, secondary text at 0.45, the rule at 0.1.
class DiffBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 30;
    static constexpr int horizontalPadding = 12;
    static constexpr int spacing = 8;
    static constexpr double dimOpacity = 0.45;
    static constexpr double ruleOpacity = 0.1;
    static constexpr double calloutPoints = 12;
    static constexpr int buttonSide = 22;

    explicit DiffBar(QWidget* parent = nullptr);

    QColor textColor() const { return text_; }
    QColor dimColor() const { return dim_; }
    QHBoxLayout& row() const { return *row_; }

    // The button that switches the diff between inline and side by side; it shows the
    // layout the next press picks.
    static QuietIconButton* makeLayoutButton(std::function<void()> press);
    static void showLayout(QuietIconButton& button, DiffLayout layout);
    static DiffLayout flipped(DiffLayout layout);

protected:
    void setTheme(const CodeTheme& theme);
    // A label of the bar in the text or the dim colour.
    void paint(QWidget& label, const QColor& colour) const;
    // A 14-point system symbol in a colour.
    void showSymbol(QLabel& label, const QString& symbol, const QColor& colour) const;
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* row_;
    QColor text_, dim_, rule_;
};

// A text on one line, cut at its end when it doesn't fit.
class OneLineLabel final : public QLabel {
    Q_OBJECT
public:
    explicit OneLineLabel(QString text, QWidget* parent = nullptr);
    const QString& fullText() const { return full_; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString full_;
};
