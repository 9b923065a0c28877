#pragma once

#include "FileIcons/FileIconView.h"
#include "Files/FileTree/FileNode.h"
#include "Files/Inspector/InspectorStyle.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class InlineNameField;
class QLabel;
class StatusLetter;

// Painted rather than a label, because the marked ranges need their own backgrounds; they are
// dropped once the name is elided, where their positions no longer hold.
class HighlightedName final : public QWidget {
    Q_OBJECT
public:
    explicit HighlightedName(QWidget* parent = nullptr);
    void show(const QString& name, const QList<std::pair<qsizetype, qsizetype>>& highlights, const QColor& color,
              bool isItalic);
    const QString& name() const { return name_; }
    const QList<std::pair<qsizetype, qsizetype>>& highlights() const { return highlights_; }
    QColor color() const { return color_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    QList<std::pair<qsizetype, qsizetype>> highlights_;
    QColor color_;
};

// A tree entry's widget; its spinner and warning say when its folder is loading or unreadable.
class FileTreeRowView final : public InspectorRow {
    Q_OBJECT
public:
    struct Values {
        FileTreeRow row;
        std::optional<GitFileChange::Kind> status;
        bool isSelected = false;
        bool isDropTarget = false;
        QStringList highlights;
        bool operator==(const Values&) const = default;
    };

    explicit FileTreeRowView(Values values, QWidget* parent = nullptr);
    void setValues(Values values);
    const Values& values() const { return values_; }
    // For tests.
    const HighlightedName& nameView() const { return *name_; }
    bool showsStatusLetter() const;

signals:
    void hovered(bool isHovering);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hoverChanged() override;

private:
    class Chevron;
    Values values_;
    Chevron* chevron_;
    FileIconView* icon_;
    HighlightedName* name_;
    StatusLetter* letter_;
    QWidget* spinner_;
    QLabel* warning_;
};

// Creating and renaming share this row, so both commit and cancel alike.
class FileTreeEditRow final : public QWidget {
    Q_OBJECT
public:
    FileTreeEditRow(int depth, FileIconView::Kind icon, const QString& initial, bool selectsStem,
                    std::function<void(const QString&)> commit, std::function<void()> cancel, QWidget* parent = nullptr);
    InlineNameField& field() const { return *field_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    InlineNameField* field_;
};
