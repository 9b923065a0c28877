#pragma once

#include "Projects/Creation/Launcher.h"

#include <QDialog>

class ProjectsModel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

// The launcher sheet: a search field over the actions and projects, Cancel and Open.
class LauncherView final : public QDialog {
    Q_OBJECT
public:
    explicit LauncherView(ProjectsModel& model, QWidget* parent = nullptr);

    Launcher& launcher() { return launcher_; }
    QLineEdit* searchField() const { return search_; }
    QListWidget* list() const { return list_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void showHighlight();

    ProjectsModel& model_;
    Launcher launcher_;
    QLineEdit* search_;
    QListWidget* list_;
    QWidget* noResults_ = nullptr;
    QPushButton* open_;
};
