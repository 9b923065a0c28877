#pragma once

#include "TolvaCore/ReviewNote.h"
#include "TolvaUI/Controls/IdentifiedRowsModel.h"

#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>

#include <memory>
#include <optional>

class LineChip;

// A line of the notes section: a file's path, or one of its notes.
struct NoteListRow {
    enum class Kind { file, note };
    Kind kind = Kind::file;
    QString path;       // the file's path as the notes give it
    QString shownPath;  // file rows: as the section shows it
    ReviewNote note;    // note rows

    QString identity() const;
    bool operator==(const NoteListRow&) const = default;
};

class NoteRowsModel final : public IdentifiedRowsModel<NoteListRow> {
    Q_OBJECT
public:
    explicit NoteRowsModel(QObject* parent = nullptr);
    void show(QList<NoteListRow> rows);
    const NoteListRow* row(int index) const;
    QVariant data(const QModelIndex& index, int role) const override;
};

// Where a row's parts lie; a note's text takes up to two lines, cut below.
namespace NoteRowLayout {
int fileHeight(const QFont& base);
// A file's path on one line, cut at its head when narrow.
QString fileText(const QString& shownPath, const QFont& base, int width);
// Two lines when the text breaks or is wider than the room for it.
int noteLines(const ReviewNote& note, const QFont& base, int width);
int noteHeight(int lines, const QFont& base);
// The hovered note's Copy and Delete, at its trailing edge.
QRect copyButton(const QRect& row);
QRect deleteButton(const QRect& row);
QFont bodyFont(const QFont& base);
QFont fileFont(const QFont& base);
}  // namespace NoteRowLayout

// Paints the rows: a path in the secondary ink; a note's line chip and text, with Copy and
// Delete while hovered, on the inspector's row background.
class NoteRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    NoteRowDelegate(const NoteRowsModel& rows, QWidget& view);
    ~NoteRowDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    int chipWidth(const ReviewNote& note) const;

private:
    const NoteRowsModel& rows_;
    QWidget& view_;
    std::unique_ptr<LineChip> chip_;
    // Each note's lines at the width they were found for.
    mutable QHash<QUuid, std::pair<int, int>> lines_;
};

// The notes as a list as tall as its rows (whoever hosts it scrolls); only the rows in sight
// are painted.
class NoteRowsView final : public QListView {
    Q_OBJECT
public:
    explicit NoteRowsView(QWidget* parent = nullptr);
    NoteRowsModel& rows() const { return *rows_; }
    QRect rowRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void noteClicked(const ReviewNote& note);
    void copyRequested(const ReviewNote& note);
    void deleteRequested(const ReviewNote& note);
    void fileMenuRequested(const QString& path, const QString& shownPath, const QPoint& globalPosition);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    NoteRowsModel* rows_;
    NoteRowDelegate* delegate_;
    std::optional<QUuid> pressed_;
};
