#pragma once

#include <QStringList>
#include <QWidget>

// A keyboard shortcut drawn as a row of small key caps. The keys are written as the
// menus of the design show them ("⌘", "N") and shown as this platform's keys ("Ctrl", "N").
class KeyHint final : public QWidget {
    Q_OBJECT
public:
    explicit KeyHint(const QStringList& keys, QWidget* parent = nullptr);

    // One text per cap, in this platform's names.
    QStringList caps() const { return caps_; }
    static QStringList caps(const QStringList& keys);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QRectF> capRects() const;
    QStringList caps_;
};
