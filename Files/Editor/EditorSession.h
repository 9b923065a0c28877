#pragma once

#include "Files/Documents/DocumentTarget.h"
#include "Files/Editor/CodeNSTextView.h"
#include "Files/Editor/EditorText.h"
#include "Files/Editor/HeldKeys.h"
#include "Files/Editor/SavedTextMatch.h"
#include "Platform/Async/MainExecutor.h"
#include "Platform/Async/MainTask.h"
#include "TolvaCore/Git/WorkspaceHost.h"
#include "TolvaCore/Theme/CodeTheme.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class EditorHighlighter;
class LineNumberRuler;

// One file open for editing: its text view with gutter and syntax colours, its own undo
// history and what the file held when last loaded or saved. It tells whether the buffer
// has unsaved changes, saves through the project's host, follows the file on disk while
// clean and records a conflict while dirty, indents new lines like the one above and
// reveals locations. Main thread.
class EditorSession : public QObject {
    Q_OBJECT
public:
    struct Reveal {
        int line = 1;  // from 1; 1 or less is the first line
        int column = 0;
        int length = 0;
        bool focus = false;
        bool operator==(const Reveal&) const = default;
    };

    // What a save reads back from disk first: as much as an editor opens, and all of a file
    // that has grown past that.
    static constexpr qint64 readLimit = 10'485'760;
    // Texts longer than this are not put in in one turn: filling a document with megabytes takes
    // seconds. A first one goes in after its first lines a few milliseconds a turn; a fresh
    // reading fills a document of its own away from the main thread.
    static constexpr qsizetype longestLoadInPlace = 65'536;
    // What of a first such text shows at once, and the work of a turn putting the rest in.
    static constexpr qsizetype loadHeadLength = 16'384;
    static constexpr std::chrono::milliseconds fillWork{4};

    EditorSession(QUuid documentID, DocumentTarget target, std::shared_ptr<WorkspaceHost> host, const QString& text,
                  TextEncoding encoding, CodeTheme theme,
                  Platform::MainExecutor& executor = Platform::MainExecutor::main());
    ~EditorSession() override;

    // Writes the editor's text; true when it was written. A file changed on disk since it
    // was last read is not overwritten: that becomes the conflict and the answer is false.
    // Cancelled when the session goes first.
    QFuture<bool> save();
    // Why the last save answered false, a sentence for the user.
    const QString& saveFailure() const { return saveFailure_; }
    // A fresh reading of the file.
    void applyDiskText(const QString& text);
    void useDiskVersion();
    void keepMyChanges();
    void reveal(Reveal location);
    void setTheme(const CodeTheme& theme);

    QUuid documentID() const { return documentID_; }
    const DocumentTarget& target() const { return target_; }
    void setTarget(const DocumentTarget& target);
    const std::shared_ptr<WorkspaceHost>& host() const { return host_; }
    bool isDirty() const { return isDirty_; }
    const std::optional<QString>& diskConflict() const { return diskConflict_; }
    bool isSaving() const { return isSaving_; }
    // Whether a long text put in is still going in: until it is whole the view shows the text's
    // first lines, or the text it showed before, read-only; keys typed meanwhile go in after it.
    bool isLoading() const { return isLoading_; }
    // The work of a turn putting a long first text in (none: one piece a turn), for tests.
    void setFillWork(std::chrono::nanoseconds work) { fillWork_ = work; }
    // Whether the text shown has lines cut at `CostlyLines::longestShownLine`; the file is then read-only.
    bool cutsLongLines() const { return cutsLongLines_; }
    // Whether the text shown has lines too long to colour.
    bool hasUncolouredLines() const { return hasUncolouredLines_; }
    bool showsMarkdownSource() const { return showsMarkdownSource_; }
    void setShowsMarkdownSource(bool shows);
    int textRevision() const { return textRevision_; }
    const QString& savedText() const { return savedText_; }
    TextEncoding encoding() const { return encoding_; }
    const CodeTheme& theme() const { return theme_; }
    bool isMarkdown() const { return isMarkdownPath(target_.path); }
    // The editor's text as the file holds it.
    QString text() const;

    CodeNSTextView& textView() const { return *textView_; }
    LineNumberRuler& ruler() const;
    EditorHighlighter& highlighter() const { return *highlighter_; }

    // By the lower-cased extension of the last path component.
    static bool isMarkdownPath(const QString& path);
    // Spaces the Tab key inserts, from the first 2,000 non-empty lines; none means tabs.
    static std::optional<int> detectIndentWidth(const QString& text);

signals:
    void targetChanged();
    void isDirtyChanged();
    void onDirtyChange(bool dirty);
    void diskConflictChanged();
    void isSavingChanged();
    void isLoadingChanged();
    void showsMarkdownSourceChanged();
    void textRevisionChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the reader was in the text shown.
    struct Place {
        int cursor = 0;
        int scroll = 0;
        int sideways = 0;
        bool hadText = false;
    };

    // A document filled away from the main thread, and the saved text as it shows there.
    struct Loaded {
        std::unique_ptr<QTextDocument> document;
        std::optional<EditorText::ShownText> shownSavedText = {};
    };

    // Puts the saved text in the document, the history cleared, and reads it against it.
    void loadSavedText();
    static void fill(QTextDocument& document, const QString& text);
    // Fills a document of its own with the shown form of the saved text away from the main
    // thread, and shows it unless a newer load overtook it.
    void fillElsewhere(const QString& shown);
    // Shows a first text's first lines at once and puts the rest in after them a few milliseconds
    // a turn: the window fills a document of millions of lines for seconds, and takes a filled
    // one whole (fillElsewhere) laying out every line in one turn.
    struct Filling;
    void fillInSlices(const QString& shown);
    void fillSlice(int load, const std::shared_ptr<Filling>& filling);
    Place place() const;
    // The saved text is in the shown document: the reader goes back to the place.
    void showLoaded(const Place& place);
    void followDocument();
    void setSavedText(QString text);
    bool appendTail(const QString& text);
    void updateDirtyState();
    void documentChanged(int position, int removed, int added);
    void setDiskConflict(std::optional<QString> conflict);
    void setSaving(bool saving);
    void setLoading(bool loading);
    // The text is whole: the keys typed while it went in go in where they were typed.
    void takeTypedMeanwhile();
    void applyTheme();
    void performReveal(const Reveal& location);
    bool insertNewline();
    Platform::Task<bool> saving();
    Platform::Task<std::optional<FileRead>> readWhole(QString path);
    bool refuseSave(QString reason);
    // Why the text can't be saved in the file's encoding, naming the first character it lacks.
    QString unwritable(const QString& text) const;

    QUuid documentID_;
    DocumentTarget target_;
    std::shared_ptr<WorkspaceHost> host_;
    Platform::MainExecutor& executor_;
    QPointer<CodeNSTextView> textView_;
    std::unique_ptr<EditorHighlighter> highlighter_;
    QString savedText_;
    SavedTextMatch savedMatch_;
    TextEncoding encoding_;
    bool isDirty_ = false;
    bool readsOnForDirtyState_ = false;  // a reading of a long stretch goes on next turn
    std::optional<QString> diskConflict_;
    QString saveFailure_;
    bool isSaving_ = false;
    bool isLoading_ = false;
    bool isFillingElsewhere_ = false;
    HeldKeys typedMeanwhile_;
    std::chrono::nanoseconds fillWork_ = fillWork;
    int loads_ = 0;
    Place loadingFrom_;
    bool cutsLongLines_ = false;
    bool hasUncolouredLines_ = false;
    bool showsMarkdownSource_ = false;
    int textRevision_ = 0;
    CodeTheme theme_;
    std::optional<int> indentWidth_;
    std::optional<Reveal> pendingReveal_;
    qsizetype documentLength_ = 0;
};
