#pragma once

#include "TolvaCore/Git/CommitGraph.h"
#include "TolvaCore/Git/GitRecords.h"

#include <QColor>
#include <QFont>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

// The subject column of the log table: the row's part of the commit graph, the mark of a
// commit not yet pushed, up to three badges of the references at the commit with a count of
// the rest, and the subject, all drawn straight with the painter.
class CommitSubjectCell final : public QStyledItemDelegate {
    Q_OBJECT
public:
    // What the table gives a row's cell.
    struct Values {
        const GitCommit* commit = nullptr;
        const CommitGraphRow* graph = nullptr;
        int lanes = 1;
        bool isUnpushed = false;
    };
    // The colours a cell is drawn in.
    struct Colors {
        QColor label;
        QColor secondary;
        QColor textBackground;
        QColor selectedText;
    };
    using Source = std::function<Values(int row)>;

    static constexpr int badgeLimit = 3;

    explicit CommitSubjectCell(Source source, QObject* parent = nullptr);

    static double laneWidth(int lanes);
    static double dotRadius(int lanes);
    static QColor laneColor(int lane);
    static QColor badgeColor(GitRef::Kind kind);
    static QFont subjectFont(const QFont& base);
    static QFont badgeFont(const QFont& base);
    // Draws one cell into the rectangle; `emphasized` for a highlighted selected row.
    static void draw(QPainter& painter, const QRectF& rect, const Values& values, bool emphasized, const Colors& colors,
                     const QFont& base);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    Source source_;
};
