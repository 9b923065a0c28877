#pragma once

#include "TolvaUI/Chat/ChatScrolling.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QSet>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;

// The transcript as a column of row widgets that exist only near the viewport, plus the last
// ten rows, which are always built so the end of the content has a known height. A head
// widget comes first and tail widgets follow the rows. Rows not built yet count with the
// height they had when last built, or an estimate. The rows last scrolled out of reach are
// kept hidden, laid out, for when the user scrolls back to them. While a new row is still
// being uncovered, the bottom the list scrolls to is the end of what is uncovered, so a pinned
// view keeps the rows above in sight instead of showing covered ground.
class ChatTranscriptList final : public QAbstractScrollArea, public ChatScrolling::Host {
    Q_OBJECT

public:
    struct Row {
        QString id;
        QString lastItemID;
    };
    // New rows by what changed: the rows before `dropped` go, `front` comes before the `kept`
    // rows that followed them and `back` after those; every other row goes.
    struct RowsChange {
        std::size_t dropped = 0;
        std::vector<Row> front;
        std::size_t kept = 0;
        std::vector<Row> back;
    };
    // Rows built when they come within this share of a viewport's height of it.
    static constexpr double buildMargin = 1.0;
    static constexpr std::size_t recentCount = 10;
    // Rows scrolled out of reach that stay kept, the longest kept going first.
    static constexpr std::size_t keptLimit = 64;

    // build makes the widget of the row at an index; refresh brings a built one up to date
    // with its row and returns whether its height may have changed.
    using Build = std::function<QWidget*(std::size_t index, QWidget* parent)>;
    using Refresh = std::function<bool(std::size_t index, QWidget* row)>;
    // Where a row's covered part begins, in the row; none when nothing of it is covered.
    using Cover = std::function<std::optional<double>(const QWidget& row)>;

    ChatTranscriptList(Build build, Refresh refresh, Platform::MainExecutor& executor, QWidget* parent = nullptr);
    ~ChatTranscriptList() override;

    ChatScrolling& scrolling() { return scrolling_; }
    void setLoadOlder(std::function<void()> loadOlder) { loadOlder_ = std::move(loadOlder); }
    void setCover(Cover cover) { cover_ = std::move(cover); }
    // A row's covered part moved: a view at the bottom follows it.
    void coverMoved();

    // Changes the rows; built rows whose ids remain are refreshed, not rebuilt, and only the
    // rows that came are counted and placed anew.
    void setRows(RowsChange change);
    void setHead(QWidget* head);
    // The owner keeps the tail's widgets; those it leaves out are hidden.
    void setTail(std::vector<QWidget*> tail);
    // Lays out again after a built widget changed its height.
    void relayout();

    const std::vector<Row>& rows() const { return rows_; }
    // The built row widget of an id; null while it is not built.
    QWidget* builtRow(const QString& id) const;
    std::size_t builtCount() const { return built_.size(); }
    std::size_t keptCount() const { return kept_.size(); }
    double contentHeight() const;
    double offset() const;
    // The row's top in content coordinates.
    double rowTop(std::size_t index) const;

    // ChatScrolling::Host
    void scrollToBottomEdge(int easeMilliseconds) override;
    void scrollToOffset(double y) override;
    void scrollToRow(const QString& lastItemID, double unitY) override;
    void loadOlder() override;

signals:
    void recentHeightChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Built {
        QPointer<QWidget> widget;
        QString lastItemID;
        double bottom = -1;
        double height = -1;
    };

    Build build_;
    Refresh refresh_;
    ChatScrolling scrolling_;
    std::function<void()> loadOlder_;
    Cover cover_;
    std::vector<Row> rows_;
    std::vector<double> heights_;  // of every row, measured or estimated
    std::vector<double> tops_;     // content y of every row
    struct Measured {
        double height = 0;
        int width = -1;  // the column width it was measured at; -1 once its content changed
    };
    QHash<QString, Measured> measured_;  // by row id
    QHash<QString, Built> built_;        // by row id
    struct Kept {
        QString id;
        QPointer<QWidget> widget;
    };
    std::vector<Kept> kept_;  // hidden rows out of reach, the longest kept first
    // A row's index is its number less the first row's: rows that come at the front take
    // numbers below it, so the rows kept keep theirs.
    QHash<QString, qint64> numberOf_;
    qint64 firstNumber_ = 0;
    QSet<QString> stale_;       // built rows to measure
    std::size_t topsFrom_ = 0;  // the first row whose top is to be counted again
    double rowsEnd_ = 0;
    QPointer<QWidget> head_;
    std::vector<QPointer<QWidget>> tail_;
    double headHeight_ = 0;
    std::vector<double> tailHeights_;
    double recentHeight_ = 0;
    int columnWidth_ = 0;
    bool layingOut_ = false;
    QVariantAnimation* ease_ = nullptr;
    std::optional<ContentSpot> reportedContent_;
    std::optional<ScrollSpot> reportedScroll_;
    std::optional<double> reportedRecent_;

    std::optional<std::size_t> indexOf(const QString& id) const;
    double countedHeight(const QString& id) const;
    int columnLeft() const;
    double measure(QWidget* widget) const;
    std::size_t recentStart() const;
    void place();
    // The tops from `topsFrom_` on.
    void computeTops();
    // Builds what is near the viewport and drops the rest; true when it built any.
    bool buildNearViewport();
    void positionWidgets();
    void report();
    void setOffset(double y);
    double maximumOffset() const;
    // The end of what is shown: the first covered part of a row, or the content's end.
    double shownEnd() const;
    // The offset that puts the end of what is shown at the viewport's bottom.
    double bottomOffset() const;
    // Takes a built row away: kept hidden for a return, or deleted.
    void drop(const QString& id, bool keep);
    void deleteKept(std::vector<Kept>::iterator kept);
    // The kept widget of a row, taken back; null when none is kept.
    QWidget* takeKept(const QString& id);
    void watch(QWidget* widget);
};
