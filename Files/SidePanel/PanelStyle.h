#pragma once

#include "TolvaCore/Git/GitRecords.h"
#include "TolvaUI/Controls/HoverTracked.h"

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QListView;
class QPainter;

// The pieces every file and git list of the window draws its rows with, so all of them share
// one row height, hover look and selection look.
namespace InspectorStyle {

inline constexpr int rowHeight = 24;
inline constexpr int matchRowHeight = 22;
inline constexpr int rowPadding = 6;
inline constexpr int indentPerLevel = 12;
inline constexpr int iconCellWidth = 16;
inline constexpr int rowRadius = 6;
inline constexpr double hoverFill = 0.06;
inline constexpr double selectionFill = 0.11;
inline constexpr double dropTargetFill = 0.15;
inline constexpr double highlightOpacity = 0.32;

// The fill behind a row: the selection wins over the hover; none for neither.
std::optional<QColor> rowBackground(bool isSelected, bool isHovering, const QColor& primary);
void paintRowBackground(QPainter& painter, const QRectF& rect, const std::optional<QColor>& fill);

// A file row's text as rich text: the name (struck through when asked), then, for a detail,
// two spaces and the detail in the secondary colour and the smaller style.
QString fileRowText(const QString& name, const QString& detail, bool struckThrough, const QColor& secondary);

// A list of painted rows on the window's own ground: hover tracked, no selection or editing of
// its own, no frame, no sideways scrolling.
void setUpRowList(QListView& list);

// What a field keeps of typed or pasted text: one line, no invisible characters.
QString sanitizedFieldText(const QString& text);

}  // namespace InspectorStyle

// The content in a cell 16 wide, centred.
QWidget* makeIconCell(QWidget* content);

// A git status letter in the code font, in its status colour, 16 wide.
class StatusLetter final : public QLabel {
    Q_OBJECT
public:
    explicit StatusLetter(GitFileChange::Kind kind, QWidget* parent = nullptr);
    void setKind(GitFileChange::Kind kind);
    GitFileChange::Kind kind() const { return kind_; }
    // The letter's font, for rows that paint it themselves.
    static QFont letterFont();

private:
    GitFileChange::Kind kind_;
};

// A selectable row: 6 of padding left and right, a minimum height, and the rounded selection
// or hover fill behind. `clicked` follows a press and release on the row.
class InspectorRow : public HoverTracked<QWidget> {
    Q_OBJECT
public:
    explicit InspectorRow(int minimumHeight, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return isSelected_; }
    std::optional<QColor> background() const;
    // The row's own contents, laid out left to right.
    QHBoxLayout* content() const { return content_; }

signals:
    void clicked(Qt::KeyboardModifiers modifiers);
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QHBoxLayout* content_;
    bool isSelected_ = false;
    bool isPressed_ = false;
};

// A collapsible section's header: chevron, title, an optional count with its suffix, and
// actions at the trailing end that always show. A click on the label toggles it.
class InspectorSectionHeader final : public QWidget {
    Q_OBJECT
public:
    InspectorSectionHeader(const QString& title, std::optional<int> count, const QString& countSuffix, bool isExpanded,
                           QWidget* actions = nullptr, QWidget* parent = nullptr);

    bool isExpanded() const { return isExpanded_; }
    void setExpanded(bool expanded);
    void setCount(std::optional<int> count);
    // The count's text as shown; none without a count.
    std::optional<QString> countText() const;
    // For tests: the label's clickable part.
    QWidget* toggleButton() const { return button_; }

    static constexpr int height = 24;

signals:
    void expandedChanged(bool expanded);

private:
    class Chevron;
    QWidget* button_;
    Chevron* chevron_;
    QLabel* count_;
    QString countSuffix_;
    bool isExpanded_;
};
