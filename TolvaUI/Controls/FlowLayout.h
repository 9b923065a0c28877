#pragma once

#include <QLayout>
#include <QList>

// Items left to right at their preferred widths, wrapping onto a new row when the next does
// not fit, so a narrow bar grows taller instead of laying its controls over each other. An
// item wider than a row gets the row's width; items are centred in their row's height.
class FlowLayout final : public QLayout {
public:
    FlowLayout(int spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    // The widget at the index among the items, or at the end past them.
    void insertWidget(int index, QWidget* widget);
    int indexOf(const QWidget* widget) const override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (or only measures, when `place` is false); returns the height used.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> items_;
};
