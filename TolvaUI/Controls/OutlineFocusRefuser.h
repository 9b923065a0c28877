#pragma once

#include <QObject>

class QWidget;

// Keeps the tree views under a widget from taking keyboard focus, so clicking a row
// selects it without moving the focus into the list. Every tree view of the window whose
// area overlaps the widget refuses focus for good; one that holds the focus loses it.
class OutlineFocusRefuser final : public QObject {
    Q_OBJECT
public:
    // Watches the widget for its lifetime.
    explicit OutlineFocusRefuser(QWidget& decorated);

    // One pass over the window's tree views.
    void refuse();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& decorated_;
};
