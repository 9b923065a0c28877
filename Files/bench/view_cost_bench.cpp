// What each shape of the corpus costs each content view, beside the ordinary file of its kind:
// the editor opens, scrolls, edits and closes it; the preview (Markdown only) renders, scrolls,
// searches, renders it edited with the reader halfway down, is made narrower and closes; the
// diff shows it edited, scrolls, searches and closes; a chat's code block colours, scrolls,
// grows and closes; the find bar searches, steps, replaces all, undoes and closes. Terminal
// output runs through a surface until it is shown; a transcript is appended to a shown chat
// and scrolled through. Each row reports the main thread's longest turn ("stall_ms"; a frame
// has 16 ms) and the most memory the process held over what it held when the row began
// ("peak_mb"). "ViewCost/yardstick/10ms-turns" is the machine's own part: turns of 10 ms of
// work each, as long as every other row's turns are only when nothing else wants the processors.
// A history of the corpus is shown by the git views: the branches popover opens, filters and
// closes; the push dialog reads the commits to push and scrolls through the newest one's
// files; the log's table shows the first page and pages down; the log's branch menu opens
// and closes.
// A folder of the corpus is a project's Files tab: opened with its largest folder, told of ten
// files an agent writes, then filtered by two keys and cleared. The log's details pane shows
// the first commits of a history in turn.
// Rows are "ViewCost/<view>/<file>/<size>": pick some with --benchmark_filter.

#include "Files/Changes/ChangesMonitor.h"
#include "Files/Chat/ChatCodeHighlighting.h"
#include "Files/Diff/DiffDocumentView.h"
#include "Files/Documents/DocumentsModel.h"
#include "Files/Documents/QuickLookPreview.h"
#include "Files/Editor/CodeNSTextView.h"
#include "Files/Editor/EditorHighlighter.h"
#include "Files/Editor/EditorSession.h"
#include "Files/Editor/MarkdownPreview.h"
#include "Files/Editor/MarkdownRenderer.h"
#include "Files/GitDialogs/GitBranchesPopover.h"
#include "Files/GitDialogs/GitDialogView.h"
#include "Files/GitDialogs/PushDialog.h"
#include "Files/GitLog/GitLogController.h"
#include "Files/GitLog/GitLogFilterBar.h"
#include "Files/GitLog/GitLogTable.h"
#include "Files/GitLog/LogDetailsPane.h"
#include "Files/FileTree/FileTreeModel.h"
#include "Files/SidePanel/FileTreeRows.h"
#include "Files/SidePanel/FileTreeView.h"
#include "Files/LocalWorkspaceHost.h"
#include "Files/ReviewNotes/ReviewNotesModel.h"
#include "Platform/UserDefaults.h"
#include "TestSupport/FakeMainExecutor.h"
#include "TestSupport/HostileRepository.h"
#include "TestSupport/PeakMemory.h"
#include "TestSupport/ShapeCorpus.h"
#include "Terminal/Surface/TerminalSurfaceView.h"
#include "TolvaUI/Chat/ChatCodeBlock.h"
#include "TolvaUI/Chat/ChatRichText.h"
#include "TolvaUI/Controls/FindBar.h"
#include "TolvaUI/Controls/SteppedUndo.h"
#include "TolvaUI/Chat/ChatTranscriptList.h"
#include "TolvaUI/Composer/ChatInlineImages.h"
#include "TolvaUI/bench/HeldChat.h"
#include "TolvaCore/tests/Git/ScratchRepository.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTest>

#include "Files/bench/MainThreadStalls.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <time.h>

namespace {

using namespace ShapeCorpus;
using MainThreadStalls::spinUntil;
using MainThreadStalls::timedTurn;

CodeTheme theme() {
    return CodeTheme::make(TerminalTheme::builtIn("Default Dark").value_or(TerminalTheme()), AppearanceSettings());
}

// The shape's file in a repository of its own: committed, then edited at its start and its
// middle, so a diff has something to show in a file of the same shape.
struct ShapeFile {
    QTemporaryDir folder;
    QString name;
    QByteArray text;

    ShapeFile(const Shape& shape, qsizetype size) : name(shape.fileName()), text(shape.make(size)) {
        const QString root = folder.path();
        plainGit({"-C", root, "init", "-q"});
        write(text);
        plainGit({"-C", root, "add", "-A"});
        plainGit(
            {"-C", root, "-c", "user.name=Bench", "-c", "user.email=bench@tolva.invalid", "commit", "-qm", "shape"});
        QByteArray edited = text;
        edited.insert(edited.indexOf('\n', edited.size() / 2) + 1, "an edited line\n");
        write("a new first line\n" + edited);
    }
    void write(const QByteArray& bytes) const {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    }
    QString path() const { return folder.path(); }
};

// A few frames from the top to the end and back, each painted.
void scrollThrough(QAbstractScrollArea& view) {
    QScrollBar& bar = *view.verticalScrollBar();
    for (const int quarter : {0, 1, 2, 3, 4, 0})
        timedTurn([&] {
            bar.setValue(bar.minimum() + (bar.maximum() - bar.minimum()) * quarter / 4);
            view.viewport()->repaint();
        });
}

// The query typed into the open bar, its last letter a key: until the matches are counted.
void search(FindBar& bar, const QString& query) {
    timedTurn([&] {
        bar.open();
        bar.field().setText(query.chopped(1));
        QTest::keyClicks(&bar.field(), query.right(1));
    });
    spinUntil([&] { return !bar.search().isSearching(); });
}

// Searched, then the bar closed again.
void searchAndClose(FindBar* bar, const QString& query) {
    if (!bar) return;
    search(*bar, query);
    timedTurn([&] { bar->close(); });
}

struct Row {
    benchmark::State& state;
    PeakMemory::Growth memory;
    explicit Row(benchmark::State& given) : state(given) { MainThreadStalls::longest = 0; }
    ~Row() {
        state.counters["peak_mb"] = memory.megabytes();
        MainThreadStalls::report(state);
    }
};

// The editor of the shape's file, shown and coloured.
std::unique_ptr<EditorSession> openEditor(const ShapeFile& file) {
    std::unique_ptr<EditorSession> session;
    // Decoded away from the window, as a file read from disk is.
    const DecodedText decoded = EditorText::decode(file.text);
    timedTurn([&] {
        session = std::make_unique<EditorSession>(QUuid::createUuid(), DocumentTarget::file(file.path(), file.name),
                                                  std::make_shared<LocalWorkspaceHost>(), decoded.text,
                                                  decoded.encoding, theme());
        session->textView().resize(1000, 700);
        session->textView().show();
    });
    spinUntil([&] { return !session->isLoading() && !session->highlighter().isComputing(); });
    return session;
}

void typeAtStart(EditorSession& session) {
    timedTurn([&] {
        session.textView().moveCursor(QTextCursor::Start);
        QTest::keyClicks(&session.textView(), QStringLiteral("x"));
    });
    spinUntil([&] { return !session.highlighter().isComputing(); });
}

void closeView(auto& view) {
    timedTurn([&] {
        view.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

void editor(benchmark::State& state, const Shape& shape, qsizetype size) {
    const ShapeFile file(shape, size);
    for (auto _ : state) {
        const Row row(state);
        auto session = openEditor(file);
        scrollThrough(session->textView());
        typeAtStart(*session);
        closeView(session);
    }
}

void findAndReplace(benchmark::State& state, const Shape& shape, qsizetype size) {
    const ShapeFile file(shape, size);
    for (auto _ : state) {
        const Row row(state);
        auto session = openEditor(file);
        FindBar& bar = *session->textView().findChild<FindBar*>();
        search(bar, shape.query);
        for (int step = 0; step < 3; ++step) timedTurn([&] { bar.findNext(); });
        // A file shown with its long lines cut is read-only: nothing to replace.
        if (bar.offersReplace()) {
            timedTurn([&] {
                bar.replaceField().setText(QStringLiteral("y"));
                bar.replaceAll();
            });
            spinUntil([&] { return bar.status().contains(QStringLiteral("Replaced")); });
            timedTurn([&] { session->textView().undo(); });
            spinUntil([&] {
                return !SteppedUndo::of(*session->textView().document()).isStepping() &&
                       !session->highlighter().isComputing() && !bar.search().isSearching();
            });
        }
        timedTurn([&] { bar.close(); });
        closeView(session);
    }
}

// How many renderings a preview takes to show the text whole: the first screens of a long
// one come first.
int renderingsOf(const QString& markdown) {
    return RenderedMarkdown::render(markdown, theme(), MarkdownPreview::headLength).isWhole ? 1 : 2;
}

// Rendered whole, and its pictures in.
bool rendered(const MarkdownPreview& preview, int renderings) {
    return preview.renderings() >= renderings && !preview.isLoadingPictures();
}

// A preview made, shown and given the text in one turn.
std::unique_ptr<MarkdownPreview> shownPreview(const QString& markdown, const QString& directory,
                                              const std::shared_ptr<WorkspaceHost>& host) {
    std::unique_ptr<MarkdownPreview> view;
    timedTurn([&] {
        view = std::make_unique<MarkdownPreview>();
        view->resize(900, 1000);
        view->show();
        view->update({markdown, theme(), directory, host, {}});
    });
    return view;
}

void preview(benchmark::State& state, const Shape& shape, qsizetype size) {
    const ShapeFile file(shape, size);
    const QString markdown = QString::fromUtf8(file.text);
    const QString edited = QStringLiteral("A new first line.\n\n") + markdown;
    const int first = renderingsOf(markdown);
    const int again = renderingsOf(edited);
    const auto host = std::make_shared<LocalWorkspaceHost>();
    for (auto _ : state) {
        const Row row(state);
        auto view = shownPreview(markdown, file.path(), host);
        spinUntil([&] { return rendered(*view, first); });
        scrollThrough(*view);
        searchAndClose(view->findChild<FindBar*>(), shape.query);
        // Edited while the reader is halfway down, then made narrower.
        QScrollBar& bar = *view->verticalScrollBar();
        timedTurn([&] { bar.setValue(bar.maximum() / 2); });
        const int renderings = view->renderings();
        timedTurn([&] { view->update({edited, theme(), file.path(), host, {}}); });
        spinUntil([&] { return rendered(*view, renderings + again) && !view->isFilling(); });
        const int beforeResize = view->renderings();
        timedTurn([&] { view->resize(700, 1000); });
        // A text long to lay out comes in again at the new width, its first screens and then its whole.
        spinUntil([&] {
            const int added = view->renderings() - beforeResize;
            return (added == 0 || added >= again) && view->document()->textWidth() == view->viewport()->width() &&
                   !view->isFilling() && !view->isLoadingPictures();
        });
        closeView(view);
    }
}

// The bundle's files, written in a folder of their own.
struct BundleFiles {
    QTemporaryDir folder;
    explicit BundleFiles(const Bundle& shape) {
        for (const auto& [name, bytes] : shape.make(shape.count)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::WriteOnly)) file.write(bytes);
        }
    }
    QByteArray read(const QString& name) const {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// A README rendered with its pictures in, scrolled through, every picture in sight drawn, and closed.
void previewBundle(benchmark::State& state, const Bundle& shape) {
    const BundleFiles files(shape);
    const QString markdown = QString::fromUtf8(files.read(shape.opened));
    const auto host = std::make_shared<LocalWorkspaceHost>();
    for (auto _ : state) {
        const Row row(state);
        auto view = shownPreview(markdown, files.folder.path(), host);
        spinUntil([&] { return rendered(*view, 1) && !view->isFilling(); });
        scrollThrough(*view);
        spinUntil([&] { return !view->isLoadingPictures(); });
        closeView(view);
    }
}

// A PDF in the quick look: shown, scrolled through and closed.
void quickLook(benchmark::State& state, const Bundle& shape) {
    const BundleFiles files(shape);
    const QString path = files.folder.filePath(shape.opened);
    for (auto _ : state) {
        const Row row(state);
        auto view = std::make_unique<QuickLookPreview>();
        timedTurn([&] {
            view->resize(900, 1000);
            static_cast<QWidget&>(*view).show();
            view->update(path, QStringLiteral("1"));
        });
        spinUntil([&] { return view->shown() != QuickLookPreview::Shown::nothing; });
        timedTurn([] { QApplication::processEvents(); });
        for (QAbstractScrollArea* pages : view->findChildren<QAbstractScrollArea*>())
            if (pages->isVisible()) scrollThrough(*pages);
        closeView(view);
    }
}

// The changelog shown while another program appends a section to it every 0.3 s, ten times,
// and then until the preview shows the last.
void growingPreview(benchmark::State& state, const Shape& shape, qsizetype size) {
    const QString markdown = QString::fromUtf8(shape.make(size));
    const auto host = std::make_shared<LocalWorkspaceHost>();
    for (auto _ : state) {
        const Row row(state);
        QString text = markdown;
        auto view = shownPreview(text, QDir::tempPath(), host);
        int before = 0;
        for (int section = 0; section < 10; ++section) {
            const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
            spinUntil([&] { return std::chrono::steady_clock::now() >= next; });
            text += QStringLiteral("## 9.%1.0\n\n- Appended by another program\n\n").arg(section);
            before = view->renderings();
            timedTurn([&] { view->update({text, theme(), QDir::tempPath(), host, {}}); });
        }
        spinUntil([&] { return view->renderings() > before && !view->isRendering() && !view->isFilling(); });
        closeView(view);
    }
}

CodeTextView& shownCode(DiffDocumentView& view) {
    return view.layout() == DiffLayout::sideBySide ? *view.rightView() : *view.inlineView();
}

// Loaded, its rendering in and its lines filled.
bool settled(DiffDocumentView& view) {
    return view.content().kind != DiffContent::Kind::progress && !view.loader().isLoading() &&
           !view.rendering().isBuilding() &&
           (view.content().kind != DiffContent::Kind::diff || !shownCode(view).isFilling());
}

// The diff of a working-tree file, shown and settled.
std::unique_ptr<DiffDocumentView> shownDiff(const QString& root, const QString& name, DocumentsModel& documents,
                                            const QUuid& workspace = QUuid::createUuid(),
                                            DiffEnvironment environment = {}) {
    std::unique_ptr<DiffDocumentView> view;
    timedTurn([&] {
        view = std::make_unique<DiffDocumentView>(
            OpenDocument{QUuid::createUuid(), workspace, DocumentTarget::workingTree(root, name, std::nullopt, false),
                         false},
            std::make_shared<LocalWorkspaceHost>(), theme(), std::nullopt, documents, environment);
        view->resize(1200, 800);
        view->show();
    });
    spinUntil([&] { return settled(*view); });
    return view;
}

// Closed, and its text taken apart: the turns that take a long one apart are the closing's too.
void closeDiff(std::unique_ptr<DiffDocumentView>& view) {
    QPointer<QTextDocument> text;
    if (view->content().kind == DiffContent::Kind::diff) text = shownCode(*view).textView().document();
    closeView(view);
    spinUntil([&] { return text.isNull(); });
}

void diff(benchmark::State& state, const Shape& shape, qsizetype size) {
    const ShapeFile file(shape, size);
    DocumentsModel documents;
    for (auto _ : state) {
        const Row row(state);
        auto view = shownDiff(file.path(), file.name, documents);
        if (view->content().kind == DiffContent::Kind::diff) {
            CodeNSTextView& text = shownCode(*view).textView();
            scrollThrough(text);
            searchAndClose(text.findChild<FindBar*>(), shape.query);
        }
        closeDiff(view);
    }
}

// The change's file committed, then changed in the working tree: its diff shown (its whole,
// where it offers it, with `whole`), scrolled through and closed.
void diffChange(benchmark::State& state, const Change& change, bool whole) {
    QTemporaryDir folder;
    const QString root = folder.path();
    const auto write = [&](const QByteArray& text) {
        QFile file(folder.filePath(change.fileName()));
        if (file.open(QIODevice::WriteOnly)) file.write(text);
    };
    write(change.before(change.size));
    plainGit({"-C", root, "init", "-q"});
    plainGit({"-C", root, "add", "-A"});
    plainGit({"-C", root, "-c", "user.name=Bench", "-c", "user.email=bench@tolva.invalid", "commit", "-qm", "before"});
    write(change.after(change.size));
    DocumentsModel documents;
    for (auto _ : state) {
        const Row row(state);
        auto view = shownDiff(root, change.fileName(), documents);
        if (whole)
            for (QPushButton* button : view->findChildren<QPushButton*>())
                if (button->isVisible() && button->text() == QStringLiteral("Large diff — show anyway?")) {
                    timedTurn([&] { button->click(); });
                    spinUntil([&] { return view->loader().showsWhole() && settled(*view); });
                }
        if (view->content().kind == DiffContent::Kind::diff) scrollThrough(shownCode(*view).textView());
        state.counters["rows"] = double(view->rendering().presentation().lines.size());
        closeDiff(view);
    }
}

// A file whose every line changed, a note on each, shown in its diff and scrolled through.
void diffNotes(benchmark::State& state, int count) {
    QTemporaryDir folder;
    const auto write = [&](const QByteArray& word) {
        QFile text(folder.filePath(QStringLiteral("notes.txt")));
        if (!text.open(QIODevice::WriteOnly)) return;
        for (int line = 1; line <= count; ++line) text.write(word + ' ' + QByteArray::number(line) + '\n');
    };
    write("value");
    const QString root = folder.path();
    plainGit({"-C", root, "init", "-q"});
    plainGit({"-C", root, "add", "-A"});
    plainGit({"-C", root, "-c", "user.name=Bench", "-c", "user.email=bench@tolva.invalid", "commit", "-qm", "notes"});
    write("changed");
    DocumentsModel documents;
    ReviewNotesModel notes{std::make_shared<InMemoryReviewNoteStore>()};
    const QUuid workspace = QUuid::createUuid();
    for (int line = 1; line <= count; ++line)
        notes.add({QUuid::createUuid(), QStringLiteral("notes.txt"), line, line, "Note " + QString::number(line),
                   QDateTime::currentDateTime()},
                  workspace);
    for (auto _ : state) {
        const Row row(state);
        auto view = shownDiff(root, QStringLiteral("notes.txt"), documents, workspace,
                              DiffEnvironment{.defaultLayout = DiffLayout::inlineLayout, .notes = &notes});
        timedTurn([] { QApplication::processEvents(); });
        if (view->content().kind == DiffContent::Kind::diff) scrollThrough(shownCode(*view).textView());
        closeView(view);
    }
}

// The language a chat names a file's code in: its extension, none for plain text.
std::optional<QString> chatLanguage(const Shape& shape) {
    if (shape.extension == u"txt" || shape.extension == u"log") return std::nullopt;
    return shape.extension;
}

// The application's highlighter, keeping what it was asked so the benchmark sees them answered.
struct KeptHighlighter {
    std::vector<QFuture<ChatCodeHighlighter::Spans>> asked;
    ChatCodeHighlighter make() {
        return {[this](const QString& text, const QString& language) {
            return asked.emplace_back(ChatCodeHighlighting::highlighter().highlight(text, language));
        }};
    }
    // Every answer in, and handed to the block in the turn after.
    void settle() {
        spinUntil([&] { return std::ranges::all_of(asked, [](const auto& future) { return future.isFinished(); }); });
        timedTurn([] { QApplication::processEvents(); });
    }
};

void chatCode(benchmark::State& state, const Shape& shape, qsizetype size) {
    const QString code = QString::fromUtf8(shape.make(size));
    for (auto _ : state) {
        const Row row(state);
        KeptHighlighter highlighter;
        auto chat = std::make_unique<QScrollArea>();
        ChatCodeBlock* block = nullptr;
        timedTurn([&] {
            ChatCodeEnvironment::setHighlighter(*chat, highlighter.make());
            block = new ChatCodeBlock(code, chatLanguage(shape));
            chat->setWidget(block);
            chat->setWidgetResizable(true);
            chat->resize(720, 800);
            chat->show();
        });
        // A long code's whole text is built away from the window: shown once it is in.
        const auto* text = block->findChild<ChatRichText*>();
        const auto holds = [&](qsizetype characters) {
            spinUntil([&] { return text->document()->characterCount() == characters + 1; });
        };
        highlighter.settle();
        holds(code.size());
        scrollThrough(*chat);
        timedTurn([&] { block->setText(code + QStringLiteral("\nmore")); });
        highlighter.settle();
        holds(code.size() + 5);
        closeView(chat);
    }
}

// Written by `cat` to a surface in process, then a string's end and a mark it waits to see.
void terminalOutput(benchmark::State& state, const Shape& shape, qsizetype size) {
    QTemporaryDir home;
    QFile output(home.filePath(shape.fileName()));
    if (output.open(QIODevice::WriteOnly)) output.write(shape.make(size));
    output.close();
    const QString command =
        QStringLiteral("cat '%1'; printf '\\033\\\\\\033[0m\\033[2J\\033[H%s%s\\n' DO NE; exec sleep 600")
            .arg(output.fileName());
    for (auto _ : state) {
        const Row row(state);
        auto window = std::make_unique<QWidget>();
        TerminalSurfaceView* view = nullptr;
        timedTurn([&] {
            view = new TerminalSurfaceView(QUrl::fromLocalFile(home.path()), {{QStringLiteral("HOME"), home.path()}},
                                           command);
            view->setParent(window.get());
            window->resize(1000, 700);
            view->resize(1000, 700);
            window->show();
        });
        // The screen is read under the terminal's lock: looked at every hundredth turn.
        int turns = 0;
        spinUntil([&] {
            return ++turns % 100 == 0 && view->surface() &&
                   view->surface()->screenText().contains(QStringLiteral("DONE"));
        });
        timedTurn([&] { view->freeSurface(); });
        closeView(window);
    }
}

// Each row of the transcript, decoded as the daemon hands it over.
std::vector<TranscriptRow> transcriptRows(const QByteArray& text) {
    std::vector<TranscriptRow> rows;
    quint64 offset = 0;
    for (const QByteArray& line : text.split('\n')) {
        if (auto row = JSON::decode(line); row && !line.isEmpty()) rows.push_back({offset, std::move(*row)});
        offset += quint64(line.size()) + 1;
    }
    return rows;
}

// Appended while the chat is shown in batches of 500 rows, three at a time, then scrolled up.
void transcript(benchmark::State& state, const Shape& shape, qsizetype size) {
    const std::vector<TranscriptRow> rows = transcriptRows(shape.make(size));
    for (auto _ : state) {
        const Row row(state);
        HeldChat chat;
        timedTurn([&] { chat.open(); });
        for (std::size_t at = 0; at < rows.size();) {
            timedTurn([&] {
                for (int batch = 0; batch < 3 && at < rows.size(); ++batch) {
                    const std::size_t end = std::min(rows.size(), at + 500);
                    chat.append(
                        std::vector<TranscriptRow>(rows.begin() + qsizetype(at), rows.begin() + qsizetype(end)));
                    at = end;
                }
                QApplication::processEvents();
                QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            });
        }
        scrollThrough(chat.view->transcript());
        state.counters["rows"] = double(rows.size());
        closeView(chat.view);
    }
}

// A transcript that grows as fast as it can while the chat is shown: a thread decodes rows of
// 120 bytes and posts them in pages of 500, as the daemon link does, until as many are written
// as the row names; then the chat catches up with the last. Beside the longest turn it reports
// the turns of more than 100 ms ("slow_turns").
void growingTranscript(benchmark::State& state, qsizetype rowCount) {
    constexpr std::size_t page = 500;
    for (auto _ : state) {
        const Row row(state);
        HeldChat chat;
        timedTurn([&] { chat.open(); });
        std::atomic<quint64> lastPosted = 0;
        std::atomic<bool> written = false;
        std::thread writer([&] {
            std::vector<TranscriptRow> rows;
            for (qsizetype i = 0; i < rowCount; ++i) {
                const QByteArray line = R"({"type":"user","message":{"content":"Row )" + QByteArray::number(i) +
                                        R"( of a transcript growing as fast as the disk takes its rows"}})";
                rows.push_back({quint64(i) * 120, JSON::decode(line).value()});
                if (rows.size() < page && i + 1 < rowCount) continue;
                const quint64 last = rows.back().at;
                QMetaObject::invokeMethod(
                    qApp, [&chat, batch = std::exchange(rows, {})]() mutable { chat.append(std::move(batch)); },
                    Qt::QueuedConnection);
                lastPosted = last;
            }
            written = true;
        });
        int slowTurns = 0;
        QDeadlineTimer bound(std::chrono::minutes(5));
        const auto caughtUp = [&] {
            const auto& rows = chat.conversation.transcript().rows;
            return written && !rows.empty() && rows.back().at == lastPosted;
        };
        while (!caughtUp() && !bound.hasExpired()) {
            const auto start = std::chrono::steady_clock::now();
            timedTurn([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 1); });
            if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(100)) ++slowTurns;
        }
        writer.join();
        QApplication::sendPostedEvents();
        state.counters["rows"] = double(rowCount);
        state.counters["slow_turns"] = slowTurns;
        closeView(chat.view);
    }
}

// Every thumbnail the chat shows is in, or failed.
bool thumbnailsIn(const QWidget& chat) {
    const auto images = chat.findChildren<ChatInlineImage*>();
    return std::ranges::all_of(images, [](const ChatInlineImage* image) {
        return !image->isVisible() || !image->thumbnail().isNull() || image->symbol() == u"photo";
    });
}

// A chat of prompts each with a picture of 8,000 pixels a side pasted in: shown until every
// thumbnail is in, then scrolled through.
void pastedPictures(benchmark::State& state, int count) {
    const QByteArray picture = stripedPng(8000, 8000);
    std::vector<TranscriptRow> rows;
    for (int index = 0; index < count; ++index)
        rows.push_back({quint64(index) * 200,
                        JSON::decode(R"({"type":"user","message":{"content":[{"type":"text","text":"Picture )" +
                                     QByteArray::number(index) +
                                     R"("},{"type":"image","source":{"type":"base64","media_type":"image/png",)"
                                     R"("data":"iVBORw0KGgo"}}]}})")
                            .value()});
    for (auto _ : state) {
        const Row row(state);
        HeldChat chat(rows);
        chat.connection.image = [&](quint64, int) { return std::optional(picture); };
        timedTurn([&] { chat.open(); });
        // The chat's fetches finish on its clock.
        const auto settled = [&] {
            chat.clock.runPosted();
            return thumbnailsIn(*chat.view);
        };
        spinUntil(settled);
        scrollThrough(chat.view->transcript());
        spinUntil(settled);
        state.counters["pictures"] = double(chat.view->findChildren<ChatInlineImage*>().size());
        closeView(chat.view);
    }
}

// The history in a repository of its own, main tracking origin's main, watched as a project.
struct HistoryProject {
    GitTesting::ScratchRepository repository;
    Platform::FakeMainExecutor executor;
    WorkspaceHosts hosts{[] { return std::make_shared<LocalWorkspaceHost>(); }};
    ChangesMonitor monitor{hosts, executor};
    SourceControlModel model{monitor, executor};
    QTemporaryDir settings;
    Platform::UserDefaults defaults{settings.filePath(QStringLiteral("defaults.ini"))};
    Project project;

    explicit HistoryProject(const History& history) {
        repository.git({"fast-import", "--quiet"}, history.make(history.count));
        repository.git({"checkout", "-q", "-f", "main"});
        for (const auto& [key, value] : {std::pair{"remote.origin.url", "."},
                                         {"remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*"},
                                         {"branch.main.remote", "origin"},
                                         {"branch.main.merge", "refs/heads/main"}})
            repository.git({"config", key, value});
        project.id = QUuid::createUuid();
        project.name = history.name;
        project.path = repository.root();
        monitor.watch({project});
        settle([&] { return monitor.state(project.id).kind != ChangesState::Kind::loading; });
    }
    template <class Condition>
    void settle(Condition condition) {
        spinUntil([&] {
            executor.runPosted();
            return condition();
        });
    }
    GitChanges changes() const { return monitor.changes().value(project.id); }
};

void branchesPopover(benchmark::State& state, const History& history) {
    HistoryProject shown(history);
    for (auto _ : state) {
        const Row row(state);
        std::unique_ptr<GitBranchesPopover> popover;
        timedTurn([&] {
            popover = std::make_unique<GitBranchesPopover>(shown.project, shown.changes(), [] {}, [] {}, shown.model);
            popover->show();
        });
        shown.settle([&] { return popover->isLoaded(); });
        timedTurn([&] { QApplication::processEvents(); });
        for (const QString& typed : {QStringLiteral("b"), QStringLiteral("b4"), QString()})
            timedTurn([&] {
                popover->searchField()->setText(typed);
                QApplication::processEvents();
            });
        state.counters["rows"] = double(popover->shownRows().size());
        closeView(popover);
    }
}

void pushDialog(benchmark::State& state, const History& history) {
    HistoryProject shown(history);
    for (auto _ : state) {
        const Row row(state);
        std::unique_ptr<GitDialogView> view;
        timedTurn([&] {
            view = std::make_unique<GitDialogView>(GitDialog{shown.project, GitDialog::Push{}},
                                                   GitDialogContext{shown.model, shown.defaults, [] {}});
            view->show();
        });
        auto& dialog = *static_cast<PushDialog*>(view->content());
        shown.settle([&] {
            return dialog.commits() &&
                   (dialog.commits()->empty() || dialog.details().contains(dialog.commits()->front().hash));
        });
        timedTurn([&] { QApplication::processEvents(); });
        for (QAbstractScrollArea* list : dialog.findChildren<QAbstractScrollArea*>())
            if (list->isVisible()) scrollThrough(*list);
        closeView(view);
    }
}

void gitLog(benchmark::State& state, const History& history) {
    HistoryProject shown(history);
    const auto host = std::make_shared<LocalWorkspaceHost>();
    for (auto _ : state) {
        const Row row(state);
        auto controller = std::make_shared<GitLogController>(shown.repository.root(), GitLogFilter{});
        auto table = std::make_unique<GitLogTable>(GitLogTable::Actions{});
        const auto show = [&] {
            table->setValues(controller->commits(), controller->graph(), controller->unpushed(),
                             controller->selection(), controller->listId());
            table->viewport()->repaint();
        };
        timedTurn([&] {
            table->resize(1000, 700);
            table->show();
            controller->loadPage(false, host);
        });
        spinUntil([&] { return !controller->isLoading(); });
        timedTurn(show);
        for (int page = 0; page < 10; ++page) {
            timedTurn([&] {
                QTest::keyClick(table.get(), Qt::Key_PageDown);
                table->viewport()->repaint();
            });
            if (controller->hasMore() && !controller->isLoading()) {
                timedTurn([&] { controller->loadPage(true, host); });
                spinUntil([&] { return !controller->isLoading(); });
                timedTurn(show);
            }
        }
        closeView(table);
    }
}

// The log's branch menu opened over the branches of the history, painted, and closed by Escape;
// the row counts from the bar's branches in, the bar's load apart.
void gitLogBranchMenu(benchmark::State& state, const History& history) {
    HistoryProject shown(history);
    const auto host = std::make_shared<LocalWorkspaceHost>();
    const GitLogFilterBar::Source source;
    for (auto _ : state) {
        auto controller = std::make_shared<GitLogController>(shown.repository.root(), GitLogFilter{});
        auto bar = std::make_unique<GitLogFilterBar>(controller, source, GitLogFilterBar::Actions{});
        bar->resize(1000, 40);
        bar->show();
        controller->loadPage(false, host);
        spinUntil([&] { return !controller->isLoading(); });
        QToolButton* button = nullptr;
        for (QToolButton* shownButton : bar->findChildren<QToolButton*>())
            if (shownButton->text().startsWith(QStringLiteral("Branch:"))) button = shownButton;
        {
            const Row row(state);
            timedTurn([&] { QTest::mouseClick(button, Qt::LeftButton); });
            spinUntil([] { return QApplication::activePopupWidget() != nullptr; });
            timedTurn([] { QApplication::processEvents(); });
            timedTurn([] { QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape); });
            spinUntil([] { return QApplication::activePopupWidget() == nullptr; });
            state.counters["branches"] =
                double(controller->branches().local.size() + controller->branches().remote.size());
        }
        bar.reset();
    }
}

// The first commits selected in turn, each until its details are in the pane.
void gitLogDetails(benchmark::State& state, const History& history) {
    HistoryProject shown(history);
    const auto host = std::make_shared<LocalWorkspaceHost>();
    const QString root = shown.repository.root();
    for (auto _ : state) {
        const Row row(state);
        auto controller = std::make_shared<GitLogController>(root, GitLogFilter{});
        std::unique_ptr<LogDetailsPane> pane;
        timedTurn([&] {
            pane = std::make_unique<LogDetailsPane>(
                controller,
                OpenDocument{QUuid::createUuid(), QUuid::createUuid(), DocumentTarget::log(root, QString(), false)},
                QString(), host, [](const DocumentTarget&, bool) {});
            pane->resize(340, 700);
            pane->show();
            controller->loadPage(false, host);
        });
        spinUntil([&] { return !controller->isLoading(); });
        const std::size_t count = std::min<std::size_t>(10, controller->commits().size());
        for (std::size_t index = 0; index < count; ++index) {
            const QString hash = controller->commits()[index].hash;
            timedTurn([&] {
                controller->setSelection({hash});
                pane->repaint();
            });
            spinUntil([&] { return controller->details().contains(hash); });
            timedTurn([&] {
                QApplication::processEvents();
                pane->repaint();
            });
        }
        closeView(pane);
    }
}

// Whether the filter's matches are in, each holding the text.
bool matchesIn(const FileTreeModel& tree, const QString& text) {
    const QStringList paths = tree.matchingPaths().paths;
    return !paths.isEmpty() &&
           std::ranges::all_of(paths, [&](const QString& path) { return path.toLower().contains(text); });
}

void filesTab(benchmark::State& state, const Folder& shape) {
    QTemporaryDir folder;
    const QString root = folder.path();
    shape.make(root, shape.count);
    plainGit({"-C", root, "init", "-q"});
    for (auto _ : state) {
        const Row row(state);
        std::unique_ptr<FileTreeModel> tree;
        std::unique_ptr<FileTreeView> view;
        timedTurn([&] {
            tree = std::make_unique<FileTreeModel>(root, std::nullopt, std::make_shared<LocalWorkspaceHost>(), true);
            view = std::make_unique<FileTreeView>(*tree, nullptr);
            view->resize(300, 800);
            view->show();
        });
        spinUntil([&] { return tree->hasLoadedRoot(); });
        timedTurn([&] { tree->toggle(shape.opened); });
        spinUntil([&] { return tree->children().contains(shape.opened); });
        // An agent writes a file at the root, the tab following each.
        for (int change = 0; change < 10; ++change) {
            const QString name = QStringLiteral("written%1.txt").arg(change);
            QFile(root + u'/' + name).open(QIODevice::WriteOnly);
            spinUntil([&] { return tree->node(name).has_value(); });
        }
        for (const QString& typed : {shape.query.chopped(1), shape.query}) {
            timedTurn([&] { tree->setNameFilter(typed); });
            spinUntil([&] { return matchesIn(*tree, typed); });
            timedTurn([&] { view->repaint(); });
        }
        timedTurn([&] { tree->setNameFilter(QString()); });
        state.counters["rows"] = double(view->rows().rowCount());
        closeView(view);
        closeView(tree);
    }
}

// Busy until this thread has worked for the time given, however long others hold the processors.
void workFor(std::chrono::nanoseconds work) {
    const auto worked = [] {
        timespec spent{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
        return std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec);
    };
    const auto start = worked();
    while (worked() - start < work) {}
}

void yardstick(benchmark::State& state) {
    for (auto _ : state) {
        const Row row(state);
        for (int turn = 0; turn < 300; ++turn) {
            timedTurn([] { workFor(std::chrono::milliseconds(10)); });
            // A short wait between turns, as a view's turns have.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

using Run = void (*)(benchmark::State&, const Shape&, qsizetype);
using HistoryRun = void (*)(benchmark::State&, const History&);
using FolderRun = void (*)(benchmark::State&, const Folder&);

void add(const char* viewName, FolderRun run, const Folder& folder) {
    const QString name = QStringLiteral("ViewCost/%1/%2/%3").arg(viewName, folder.name).arg(folder.count);
    benchmark::RegisterBenchmark(name.toStdString().c_str(),
                                 [run, &folder](benchmark::State& state) { run(state, folder); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
}

void add(const char* viewName, HistoryRun run, const History& history) {
    const QString name = QStringLiteral("ViewCost/%1/%2/%3").arg(viewName, history.name).arg(history.count);
    benchmark::RegisterBenchmark(name.toStdString().c_str(),
                                 [run, &history](benchmark::State& state) { run(state, history); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
}

// A bundle's row: the preview for a README, the quick look for a PDF.
void add(const Bundle& bundle) {
    const bool isReadme = bundle.opened.endsWith(u".md");
    const QString name =
        QStringLiteral("ViewCost/%1/%2/%3").arg(isReadme ? "preview" : "quick-look", bundle.name).arg(bundle.count);
    benchmark::RegisterBenchmark(
        name.toStdString().c_str(),
        [isReadme, &bundle](benchmark::State& state) { (isReadme ? previewBundle : quickLook)(state, bundle); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
}

void add(const char* viewName, Run run, const Shape& shape) {
    for (const qsizetype size : sizes(shape)) {
        const QString name = QStringLiteral("ViewCost/%1/%2/%3").arg(viewName, shape.fileName(), sizeName(size));
        benchmark::RegisterBenchmark(name.toStdString().c_str(),
                                     [run, &shape, size](benchmark::State& state) { run(state, shape, size); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    }
}

[[maybe_unused]] const bool registered = [] {
    for (const Shape& shape : documents()) {
        add("editor", editor, shape);
        if (shape.extension == u"md") add("preview", preview, shape);
        add("diff", diff, shape);
        add("chat-code", chatCode, shape);
        add("find", findAndReplace, shape);
    }
    for (const Shape& shape : terminalOutputs()) add("terminal", terminalOutput, shape);
    for (const Shape& shape : transcripts()) add("chat", transcript, shape);
    for (const qsizetype rows : {100'000, 2'000'000})
        benchmark::RegisterBenchmark(QStringLiteral("ViewCost/chat-growing/%1-rows").arg(rows).toStdString().c_str(),
                                     [rows](benchmark::State& state) { growingTranscript(state, rows); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    benchmark::RegisterBenchmark("ViewCost/chat/pasted-pictures/24",
                                 [](benchmark::State& state) { pastedPictures(state, 24); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("ViewCost/diff-notes/notes-on-every-line/5000",
                                 [](benchmark::State& state) { diffNotes(state, 5000); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    for (const Change& change : changes())
        for (const bool whole : {false, true})
            benchmark::RegisterBenchmark(
                QStringLiteral("ViewCost/%1/%2/%3")
                    .arg(whole ? "diff-change-whole" : "diff-change", change.fileName(), sizeName(change.size))
                    .toStdString()
                    .c_str(),
                [&change, whole](benchmark::State& state) { diffChange(state, change, whole); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1);
    for (const History& history : histories()) {
        add("branches-popover", branchesPopover, history);
        add("push-dialog", pushDialog, history);
        add("git-log", gitLog, history);
        add("git-log-branch-menu", gitLogBranchMenu, history);
        add("git-log-details", gitLogDetails, history);
    }
    for (const Folder& folder : folders()) add("files-tab", filesTab, folder);
    for (const Bundle& bundle : bundles()) add(bundle);
    for (const Shape& shape : documents())
        if (shape.name == u"changelog") add("preview-growing", growingPreview, shape);
    benchmark::RegisterBenchmark("ViewCost/yardstick/10ms-turns", yardstick)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    return true;
}();

}  // namespace
