#pragma once

#include "Files/Diff/DiffBar.h"
#include "TolvaCore/ReviewDelivery.h"
#include "TolvaCore/ReviewNote.h"

#include <QFrame>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

class QToolButton;

// What the notes bar shows and does; its owner builds it afresh on every change.
struct DiffNotesBarValues {
    QList<ReviewNote> notes;         // of this diff's files (all the project's for all changes)
    QList<ReviewNote> projectNotes;  // all the project's
    bool isAllChanges = false;
    bool isSending = false;
    CodeTheme theme = {};
    QString projectFolder = {};  // the project inside its repository, for the prompt's paths
    std::function<std::optional<ReviewTargets>()> targets = {};
    std::function<void(const QList<ReviewNote>&, const ReviewDestination&)> send = {};
    std::function<void(const ReviewNote&)> reveal = {};
    DiffLayout layout = DiffLayout::inlineLayout;
    std::function<void(DiffLayout)> chooseLayout = {};
    std::function<void()> clear = {};
};

// A note's line range on a small rounded chip: "L12", "L12-L15".
class LineChip final : public QLabel {
    Q_OBJECT
public:
    explicit LineChip(const ReviewNote& note, QWidget* parent = nullptr);
    static QString text(const ReviewNote& note);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One note in the list: its file's name and line chip, then two lines of its text.
class NoteSummary final : public QWidget {
    Q_OBJECT
public:
    explicit NoteSummary(const ReviewNote& note, QWidget* parent = nullptr);
};

// The list of a diff's notes under the bar's list button: a row per note, sorted by file and
// line; a click brings the note into view. "Copy" puts their prompt on the clipboard.
class NotesPopover final : public QFrame {
    Q_OBJECT
public:
    static constexpr int width = 340;
    static constexpr int maximumListHeight = 320;

    NotesPopover(const QList<ReviewNote>& notes, const QString& projectFolder,
                 std::function<void(const ReviewNote&)> reveal, std::function<void()> clear, QWidget* parent = nullptr);

    // By path in plain order, then by first line; equal ones keep their order.
    static QList<ReviewNote> sorted(QList<ReviewNote> notes);

private:
    QList<ReviewNote> shown_;
};

// The bar above the diff of a target without a commit: the notes of the diff (a list, a send
// menu, their clearing after a confirmation) or a hint on how to leave one, and the layout
// button.
class DiffNotesBar final : public DiffBar {
    Q_OBJECT
public:
    explicit DiffNotesBar(QWidget* parent = nullptr);

    void apply(DiffNotesBarValues values);

    QuietIconButton& layoutButton() const { return *layoutButton_; }
    OneLineLabel& hint() const { return *hint_; }
    QToolButton& listButton() const { return *listButton_; }
    QToolButton& sendButton() const { return *sendButton_; }
    NotesPopover* popover() const { return popover_; }
    // The items of the Send menu as it would open now.
    void fillSendMenu(QMenu& menu) const;

    void showList();
    // Asks before the notes go; nothing goes until the destructive button is pressed.
    void confirmClear();

private:
    DiffNotesBarValues values_;
    QLabel* hintSymbol_;
    OneLineLabel* hint_;
    QToolButton* listButton_;
    QWidget* sendingPart_;
    QToolButton* sendButton_;
    QuietIconButton* layoutButton_;
    QPointer<NotesPopover> popover_;
};
