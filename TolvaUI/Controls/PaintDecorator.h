#pragma once

#include <QObject>

class QPainter;
class QWidget;

// Paints behind, and optionally over, another widget's own painting: the kit's way of
// giving any widget a background or an outline without subclassing it. Lives as long as
// the widget it decorates.
class PaintDecorator : public QObject {
    Q_OBJECT
public:
    explicit PaintDecorator(QWidget& widget);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    QWidget& widget() const { return widget_; }
    virtual void paintBehind(QPainter& painter) = 0;
    virtual void paintOver(QPainter&) {}
    // Sees the decorated widget's events before it does.
    virtual void watch(QEvent*) {}

private:
    QWidget& widget_;
};
