#pragma once

#include <QList>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// The last row of a machines section: what says the list is empty, when it is, at the leading
// side, and the section's buttons at the trailing side.
struct SectionButtons {
    QWidget* bar;
    QLabel* emptyText;  // none for an empty `emptyText`

    // Makes the buttons too, in order, children of the bar.
    static SectionButtons make(QWidget* parent, const QString& emptyText, const QStringList& titles,
                               QList<QPushButton*>& buttons);
};
