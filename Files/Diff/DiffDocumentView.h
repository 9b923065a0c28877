#pragma once

#include "Files/Diff/CardHeights.h"
#include "Files/Diff/CommitDiffBar.h"
#include "Files/Diff/DiffDocumentLoader.h"
#include "Files/Diff/DiffNotesBar.h"
#include "Files/Diff/DiffRenderCache.h"
#include "Files/Documents/DocumentTarget.h"
#include "Files/Documents/WindowDocuments.h"
#include "Files/Editor/CodeTextView.h"
#include "Files/ReviewNotes/NoteDraft.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Git/WorkspaceHost.h"
#include "TolvaCore/ReviewDelivery.h"
#include "TolvaCore/ReviewNote.h"
#include "TolvaCore/Theme/CodeColors.h"
#include "TolvaCore/Theme/CodeTheme.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class DiffCardSlot;
class ReviewNotesModel;
class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

// What a diff document takes from the window it is in.
struct DiffEnvironment {
    // The stored default; a view's own choice never changes it.
    DiffLayout defaultLayout = DiffLayout::inlineLayout;
    // None: no notes are shown or written.
    ReviewNotesModel* notes = nullptr;
    // None: the application offers no way to send notes; else it outlives the view.
    ReviewDelivery* delivery = nullptr;
};

// A document tab that shows a diff: of a working-tree file, of one file of a commit, of a
// whole commit, or of all uncommitted changes. It loads the diff, reloads as the project's
// changes move on, and shows it inline or side by side under the notes bar or the commit
// bar, or the state that says why there is nothing to draw. It takes new inputs in place,
// so its layout, folds and scroll position stay.
class DiffDocumentView final : public QWidget {
    Q_OBJECT
public:
    DiffDocumentView(const OpenDocument& document, std::shared_ptr<WorkspaceHost> host, const CodeTheme& theme,
                     const std::optional<GitChanges>& changes, WindowDocuments& documents, DiffEnvironment environment,
                     QWidget* parent = nullptr);
    ~DiffDocumentView() override;

    void setInputs(const OpenDocument& document, std::shared_ptr<WorkspaceHost> host, const CodeTheme& theme,
                   const std::optional<GitChanges>& changes);

    // The layout chosen in this view, else the stored default.
    DiffLayout layout() const { return chosenLayout_.value_or(environment_.defaultLayout); }
    void chooseLayout(DiffLayout layout);
    const QSet<QString>& expanded() const { return expanded_; }
    // A folded run's link expands it; any other link is ignored.
    void openDiffLink(const QUrl& url);

    // The cards of the notes of the loaded files and of a new note's draft.
    std::vector<DiffPresentation::Card> noteCards(const std::vector<DiffPresentation::Source>& sources) const;
    bool canStartNote(qsizetype row, const std::vector<DiffPresentation::Line>& rows) const;
    // A press or drag over rows begins a new note on the first file's lines among them.
    void beginNote(int first, int last, const std::vector<DiffPresentation::Line>& rows);
    void editNote(const ReviewNote& note);
    void sendNotes(const QList<ReviewNote>& notes, const ReviewDestination& destination);
    NoteDraft& draft() const { return *draft_; }
    const std::optional<QString>& sendError() const { return sendError_; }
    // The card shown for a key of the text; the left column's spacers for "spacer:" keys.
    QWidget* noteCard(const QString& key);
    QWidget* spacerCard(const QString& key);
    CardHeights& cardHeights() const { return *cardHeights_; }
    CodeTextController& controller() { return controller_; }
    DiffNotesBar* notesBar() const { return notesBar_; }

    const DiffDocumentLoader& loader() const { return loader_; }
    const DiffRenderCache& rendering() const { return rendering_; }
    const DiffContent& content() const { return content_; }
    QWidget* bar() const;
    CodeTextView* inlineView() const { return inline_; }
    CodeTextView* leftView() const { return left_; }
    CodeTextView* rightView() const { return right_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void render();
    void refreshCards();
    void fillCard(DiffCardSlot& slot);
    void saveNewNote(const QString& text);
    void saveEditedNote(const QUuid& note, const QString& text);
    std::optional<ReviewTargets> noteTargets() const;
    QList<ReviewNote> workspaceNotes() const;
    // The workspace's notes by id, and each path's notes as their end lines and card keys, in
    // stored order.
    struct NoteIndex {
        QHash<QUuid, ReviewNote> byId;
        QHash<QString, std::vector<std::pair<int, QString>>> cardsByPath;
    };
    const NoteIndex& noteIndex() const;
    std::optional<ReviewNote> workspaceNote(const QUuid& id) const;
    QSet<QString> diffPaths() const;
    void clearNotes();
    void revealPendingNote();
    void openTextLink(const QString& text);
    void showSendError();
    // "Add Note for the AI" while the view is in the focused window, for targets without a commit.
    void publishAddNote();
    void withdrawAddNote();
    void showBar(bool shown);
    void showDiff();
    // Where formats follow sight, the rows near it take theirs.
    void followSight();
    void showEmptyState();
    CodeTextView::Inputs codeInputs(const AttributedCode& text, GutterLabels gutter, bool singleColumn,
                                    CodeTextController* controller);
    QWidget* makeDiffArea();

    // A column's notes: on the rows of the new text, none but spacer cards on the left (no rows).
    class ColumnAnnotations final : public CodeAnnotations {
    public:
        ColumnAnnotations(DiffDocumentView& view, const std::vector<DiffPresentation::Line>* rows)
            : view_(view), rows_(rows) {}
        bool canAnnotate(int row) const override;
        void begin(int first, int last) override;
        QWidget* card(const QString& key) override;
        bool isWritable() const override;

    private:
        DiffDocumentView& view_;
        const std::vector<DiffPresentation::Line>* rows_;
    };

    OpenDocument document_;
    std::shared_ptr<WorkspaceHost> host_;
    CodeTheme theme_;
    QPointer<WindowDocuments> documents_;
    DiffEnvironment environment_;
    DiffDocumentLoader loader_;
    DiffRenderCache rendering_;
    ColumnAnnotations leftAnnotations_{*this, nullptr};
    ColumnAnnotations rightAnnotations_{*this, &rendering_.right()};
    ColumnAnnotations inlineAnnotations_{*this, &rendering_.presentation().lines};
    DiffContent content_;
    QSet<QString> expanded_;
    std::optional<DiffLayout> chosenLayout_;
    CodeTextController controller_;
    ScrollSync* scrollSync_;
    CardHeights* cardHeights_;
    NoteDraft* draft_;
    std::optional<QString> sendError_;
    QList<QPointer<DiffCardSlot>> slots_;
    // Made when first asked after a change of the notes.
    mutable std::optional<NoteIndex> noteIndex_;
    QPointer<QWindow> published_;

    QVBoxLayout* column_;
    QStackedLayout* stack_;
    QPointer<CommitDiffBar> commitBar_;
    QPointer<DiffNotesBar> notesBar_;
    QPointer<QWidget> progress_;
    QPointer<QWidget> emptyState_;
    QPointer<QWidget> diffArea_;
    QPointer<QWidget> divider_;
    // Says that rows too long to colour show plain.
    QPointer<QLabel> longLinesNote_;
    // Offers the whole of a diff cut to its first hunks.
    QPointer<QPushButton> showWhole_;
    QPointer<CodeTextView> inline_, left_, right_;
};
