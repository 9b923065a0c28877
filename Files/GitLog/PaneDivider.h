#pragma once

#include <QWidget>

#include <functional>
#include <optional>

// The widths a divider allows, both bounds included.
struct PaneDividerRange {
    double lower;
    double upper;
};

// The divider between two side-by-side panes: a thin line with an 8-point handle that
// resizes the pane beside it within a range, showing the left-right resize cursor.
class PaneDivider final : public QWidget {
    Q_OBJECT
public:
    using Range = PaneDividerRange;
    static constexpr int handleWidth = 8;

    // `width` reads the pane's width, `setWidth` stores a new one; `growsRight` when the
    // pane lies left of the divider.
    PaneDivider(std::function<double()> width, std::function<void(double)> setWidth, Range range, bool growsRight,
                QWidget* parent = nullptr);

    // The width a drag gives: from the width at its start and its whole translation, raised
    // to the lower bound, then lowered to the upper one.
    static double dragged(double start, double translation, Range range, bool growsRight);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<double()> width_;
    std::function<void(double)> setWidth_;
    Range range_;
    bool growsRight_;
    std::optional<double> pressX_;  // where the drag began, in global coordinates
    std::optional<double> start_;   // the width at the drag's first change
};
