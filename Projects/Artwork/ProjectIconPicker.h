#pragma once

#include "TolvaCore/Project.h"

#include <QAbstractButton>
#include <QDialog>
#include <QUuid>

#include <functional>
#include <optional>

class ProjectArtworks;
class ProjectsModel;
class QHBoxLayout;

// One option of the icon picker: its picture in a 64-point frame, its title and why it
// cannot be had; the frame is marked when the project uses the option now.
class OptionLabel final : public QAbstractButton {
    Q_OBJECT
public:
    OptionLabel(const QString& title, bool isSelected, const std::optional<QString>& note, QWidget* picture,
                QWidget* parent = nullptr);
    bool isSelected() const { return isSelected_; }
    std::optional<QString> note() const { return note_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isSelected_;
    std::optional<QString> note_;
};

// The sheet in which the user decides what a project's icon is. A choice is stored at once
// through the projects model; "Done" closes the sheet.
class ProjectIconPicker final : public QDialog {
    Q_OBJECT
public:
    // Whether an option is still being looked up, can be had, or why not.
    struct State {
        bool isChecking = false;
        std::optional<QString> note;
    };
    // Asks for the file to use (image, application entry or Icon Composer bundle); none when cancelled.
    using ChooseFile = std::function<std::optional<QString>(const QString& message, const QString& folder)>;

    ProjectIconPicker(QUuid project, ProjectsModel& model, ProjectArtworks& artworks, ChooseFile chooseFile = {},
                      QWidget* parent = nullptr);

    static State projectIconState(const Project& project, const ProjectArtworks& artworks);
    static State avatarState(const Project& project, const ProjectArtworks& artworks);
    void select(std::optional<ProjectIconChoice> choice);
    void chooseImage();

private:
    void rebuild();

    QUuid project_;
    ProjectsModel& model_;
    ProjectArtworks& artworks_;
    ChooseFile chooseFile_;
    QWidget* content_ = nullptr;
};
