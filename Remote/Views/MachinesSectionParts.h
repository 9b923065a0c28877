#pragma once

#include <QList>
#include <QString>

class ConnectionDot;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The start of a machine's row in a machines section: its dot, then a column that begins
// with its name, for the lines under it.
struct MachineRowLayout {
    QHBoxLayout* row;
    QVBoxLayout* lines;

    static MachineRowLayout make(QWidget* row, ConnectionDot* dot, const QString& name);
};

// The last row of a machines section: what says the list is empty, when it is, at the leading
// side, and the section's buttons at the trailing side.
struct SectionButtons {
    QWidget* bar;
    QLabel* emptyText;  // none for an empty `emptyText`

    // Makes the buttons too, in order, children of the bar.
    static SectionButtons make(QWidget* parent, const QString& emptyText, const QStringList& titles,
                               QList<QPushButton*>& buttons);
};
