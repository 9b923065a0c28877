#pragma once

#include "ProjectsTesting.h"

#include "Projects/Sidebar/SidebarItem.h"
#include "Projects/Panes/TabDragging.h"
#include "Projects/Panes/TabReference.h"

#include <QApplication>
#include <QCursor>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

// A loaded projects model with one project and three of its terminals, the items a strip
// shows for them, and synthetic drags.
class PanesTest : public TemporaryHome {
protected:
    void SetUp() override {
        TemporaryHome::SetUp();
        // Keep the pointer off the views, so nothing starts hovered.
        QCursor::setPos(5000, 5000);
        project = Project{QUuid::createUuid(),          "app", path("app"),  Project::Kind::folder,
                          QDateTime::currentDateTime(), {},    std::nullopt, {}};
        QList<Session> sessions;
        for (const char* title : {"one", "two", "three"}) {
            sessions.append(Session{QUuid::createUuid(), project.id, path("app"), QDateTime::currentDateTime(),
                                    QString::fromLatin1(title), std::nullopt, std::nullopt});
            items.append(terminal(sessions.last().id, QString::fromLatin1(title)));
        }
        model =
            std::make_unique<ProjectsModel>(std::make_shared<CountingStore>(ProjectLibrary{{project}, sessions, {}}),
                                            std::make_shared<PlainFolderResolver>(), QUrl::fromLocalFile(home()));
        waitFor(model->load());
    }

    static SidebarItem terminal(const QUuid& id, const QString& title) {
        SidebarItem item;
        item.id = id;
        item.title = title;
        return item;
    }
    static SidebarItem document(const QUuid& id, const QString& title) {
        SidebarItem item = terminal(id, title);
        item.kind = SidebarItem::Kind::document;
        item.fileIcon = title;
        item.directory = "/work/app/" + title;
        return item;
    }
    QUuid tab(int index) const { return items[index].id; }

    static std::unique_ptr<QMimeData> carrying(const QUuid& tab) {
        return std::unique_ptr<QMimeData>(TabDragging::mimeData(tab));
    }
    static std::unique_ptr<QMimeData> carryingBytes(const QByteArray& bytes) {
        auto data = std::make_unique<QMimeData>();
        data->setData(TabReference::dataType(), bytes);
        return data;
    }
    // A drag entering the widget (or the nearest ancestor taking drops) and moving to the
    // point; whether it was taken. Every drag a test starts ends with leave() or dropOn().
    static bool dragTo(QWidget& target, QPointF at, const QMimeData& data) {
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        enter.ignore();
        QApplication::sendEvent(&target, &enter);
        if (!enter.isAccepted()) return false;
        // As the windowing system does, a move starts out as the last answer was.
        QDragMoveEvent move(at.toPoint(), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        move.accept();
        QApplication::sendEvent(&target, &move);
        return move.isAccepted();
    }
    // A drop where the last drag went; refused when no widget took that drag.
    static bool dropOn(QWidget& target, QPointF at, const QMimeData& data) {
        QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        drop.ignore();
        QApplication::sendEvent(&target, &drop);
        QCoreApplication::processEvents();
        return drop.isAccepted();
    }
    static void leave(QWidget& target) {
        QDragLeaveEvent event;
        QApplication::sendEvent(&target, &event);
    }

    Project project;
    QList<SidebarItem> items;
    std::unique_ptr<ProjectsModel> model;
    Screenshots screenshots;
};
