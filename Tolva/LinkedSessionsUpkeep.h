#pragma once

#include "Tolva/Window/WindowNeighbours.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

// What a main window keeps up for the linked sessions: once the sessions a linked Mac's
// daemon lists or the linked Macs themselves change (not when the window first shows), it
// drops what belongs to the gone ones; while a start on a linked Mac has failed, it shows
// "Couldn't Start It", and dismissing it clears the failure. One alert for the application
// at a time, in the first window that is shown.
class LinkedSessionsUpkeep final : public QObject {
    Q_OBJECT
public:
    LinkedSessionsUpkeep(WindowLinkedSessions& linked, QWidget& window);

    static QString failureTitle();

    // Shows the failure when there is one and no window shows it yet.
    void presentFailure();

private:
    void follow();

    WindowLinkedSessions& linked_;
    QWidget& window_;
    QHash<QUuid, QSet<QUuid>> sessions_;
    QList<QUuid> macs_;
};
