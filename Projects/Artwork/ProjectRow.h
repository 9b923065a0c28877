#pragma once

#include "TolvaCore/Project.h"

#include <QWidget>

#include <optional>

class QLabel;

// One project in a list: its icon, name and folder, and a branch mark for a repository.
class ProjectRow final : public QWidget {
    Q_OBJECT
public:
    // `machine` is the name of the machine the project lives on; none for this one.
    ProjectRow(const Project& project, const std::optional<QString>& machine, QWidget* parent = nullptr);

    // The second line: "machine: path", or the path with the home folder as "~".
    static QString detail(const Project& project, const std::optional<QString>& machine);
};

// A symbol drawn in one of the ink levels, repainted when the ink changes.
class SymbolView final : public QWidget {
    Q_OBJECT
public:
    SymbolView(QString symbol, int size, QWidget* parent = nullptr);
    // A fixed colour in place of the secondary ink.
    void setColor(const QColor& color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    int size_;
    std::optional<QColor> color_;
};
