#pragma once

#include <QListView>

// A list of painted rows to choose from, as a popup or a popover holds it. Its current row
// moves with the keys over the rows that can be chosen (a row without Qt::ItemIsEnabled, such
// as a section's title or a message, is passed over), and a click on such a row or Return on
// the current one chooses it. The rows sit inside a margin, the scroll bar outside it; the
// delegate marks the current row where the option says State_HasFocus.
class ChoiceList final : public QListView {
    Q_OBJECT
public:
    ChoiceList(int inset, QWidget* parent = nullptr);

    // The pointer moves the current row too, as in a menu.
    void setCurrentFollowsPointer(bool follows);
    // The first row shown that can be chosen; none when there is none.
    QModelIndex firstChoice() const;

signals:
    void chosen(const QModelIndex& index);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    bool canChoose(const QModelIndex& index) const;
    // The nearest row from `row` on that can be chosen, going by `step`; none past the ends.
    QModelIndex nearestChoice(int row, int step) const;

    bool followsPointer_ = false;
};
