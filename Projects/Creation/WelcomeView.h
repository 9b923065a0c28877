#pragma once

#include "TolvaUI/Controls/HoverTracked.h"

#include <QAbstractButton>
#include <QWidget>

class ProjectsModel;
class QMimeData;
class QVBoxLayout;

// A row of the welcome screen: its content on a rounded background that shows faintly at
// rest when filled, more under the pointer and most while pressed.
class WelcomeRow final : public HoverTracked<QAbstractButton> {
    Q_OBJECT
public:
    WelcomeRow(QWidget* content, int height, bool isFilled, QWidget* parent = nullptr);
    // The background's opacity now.
    double fillOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isFilled_;
};

// What an empty window shows: a greeting, the two ways to start, the first projects to
// reopen; a folder dropped anywhere on it becomes a project.
class WelcomeView final : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeView(ProjectsModel& model, QWidget* parent = nullptr);

    void addProject();
    void newTerminal();
    void openProject(const QUuid& project);
    // What a drop on the screen hands over; false refuses it.
    bool drop(const QMimeData& data);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void rebuildProjects();

    ProjectsModel& model_;
    QWidget* projectList_;
    QVBoxLayout* projectRows_;
};
