#pragma once

#include "Files/Editor/CodeNSTextView.h"
#include "Files/Editor/GutterLabel.h"

#include <QColor>
#include <QFont>
#include <QWidget>

#include <optional>
#include <vector>

// What the owner of a code view decides about review notes on its lines; each answer left
// out is no: no line takes a note, no card shows.
class CodeAnnotations {
public:
    virtual ~CodeAnnotations() = default;
    virtual bool canAnnotate(int) const { return false; }
    virtual void begin(int, int) {}
    // The card shown for an id; the view takes it over.
    virtual QWidget* card(const QString&) { return nullptr; }
    // Only then does the ruler offer its hover column, add button and drag.
    virtual bool isWritable() const { return false; }
};

// How the ruler reaches the owner's annotations.
class LineAnnotationDelegate {
public:
    virtual ~LineAnnotationDelegate() = default;
    virtual bool canAnnotate(int line) = 0;
    virtual void showBand(std::optional<CodeNSTextView::LineRange> band) = 0;
    virtual void beginAnnotation(int first, int last) = 0;
};

// The gutter of a code text view: line numbers (or a diff's old and new numbers), the
// text's line backgrounds and band carried across, and, with an annotation delegate, an
// add button on the hovered line and a press-and-drag over lines that begins a note.
class LineNumberRuler : public QWidget {
    Q_OBJECT
public:
    explicit LineNumberRuler(CodeNSTextView& textView);

    // The delegate outlives the ruler or is cleared first.
    void setAnnotationDelegate(LineAnnotationDelegate* delegate);
    LineAnnotationDelegate* annotationDelegate() const { return delegate_; }
    void setColor(const QColor& color);
    void setBackground(const std::optional<QColor>& background);
    QColor color() const { return color_; }
    std::optional<QColor> background() const { return background_; }
    // None: lines 1, 2, 3 …
    void setGutter(GutterLabels gutter);
    bool singleColumn() const { return singleColumn_; }
    void setSingleColumn(bool singleColumn);
    double lineHeight() const { return lineHeight_; }
    void setLineHeight(double height);

    int digits() const { return digits_; }
    int thickness() const { return thickness_; }
    std::optional<int> hoveredLine() const { return hoveredLine_; }

    // Digits, columns and hover column give the width; the text view makes room for it.
    void updateThickness();
    // The same for a document of `lines` lines about to be shown: a change of width lays the
    // whole text out again, so it is made while the small one is still shown.
    void fitLines(int lines);
    // One update per event-loop turn, however many edits ask for it.
    void scheduleThicknessUpdate();

    // The line under a height in the text view's viewport; none below the last line and on
    // the empty line after a final line break.
    std::optional<int> line(double viewportY) const;
    void updateHover(std::optional<double> viewportY);

    static QFont numberFont();
    static double digitWidth();
    static constexpr int hoverColumn = 20;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void takeThicknessFor(int largestNumber);

    void drawAddButton(QPainter& painter, double centerY) const;
    void drawNumbers(QPainter& painter, const QTextBlock& block, double top) const;
    void endDrag();

    CodeNSTextView& textView_;
    LineAnnotationDelegate* delegate_ = nullptr;
    QColor color_;
    std::optional<QColor> background_;
    bool isThicknessUpdateScheduled_ = false;
    GutterLabels gutter_;
    bool singleColumn_ = false;
    int digits_ = 3;
    int thickness_ = 0;
    std::optional<int> hoveredLine_;
    std::optional<int> dragAnchor_;
    std::optional<int> dragLine_;
    double lineHeight_;
};
