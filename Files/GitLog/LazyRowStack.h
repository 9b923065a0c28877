#pragma once

#include <QWidget>

#include <functional>
#include <vector>

// Rows of one height, one below the other, each built only once it comes into view and let
// go again once it is a screen or more out of it, so that a list of very many rows costs no
// more than the rows on screen. It is as tall as all its rows; whoever holds it scrolls.
class LazyRowStack final : public QWidget {
    Q_OBJECT
public:
    using Make = std::function<QWidget*(int index, QWidget* parent)>;

    LazyRowStack(int count, int rowHeight, Make make, QWidget* parent = nullptr);

    int count() const { return int(rows_.size()); }
    // The row at the index while it is built; none out of view.
    QWidget* row(int index) const { return rows_[std::size_t(index)]; }
    int builtCount() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildWanted();

    int rowHeight_;
    Make make_;
    std::vector<QWidget*> rows_;
    // The rows asked for by a paint and not built yet; first > last when none.
    int wantedFirst_ = 0;
    int wantedLast_ = -1;
};
