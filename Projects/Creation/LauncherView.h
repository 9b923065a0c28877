#pragma once

#include "Projects/Creation/Launcher.h"

#include <QDialog>

#include <optional>
#include <vector>

class ProjectsModel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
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
    // What one row shows: an action, the "Projects" header (no entry), or a project on its machine.
    struct Row {
        std::optional<Launcher::Entry> entry;
        std::optional<Project> project;
        std::optional<QString> machine;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> wantedRows() const;
    void rebuild();
    void fill(QListWidgetItem& item, const Row& row);
    void showHighlight();

    ProjectsModel& model_;
    Launcher launcher_;
    std::vector<Row> rows_;  // as the list shows them, one per item
    QLineEdit* search_;
    QListWidget* list_;
    QWidget* noResults_ = nullptr;
    QPushButton* open_;
};
