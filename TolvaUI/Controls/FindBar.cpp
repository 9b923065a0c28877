#include "TolvaUI/Controls/FindBar.h"

#include "Platform/Desktop/KeyEquivalents.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/PanelButton.h"
#include "TolvaUI/Controls/QuietField.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"
#include "TolvaUI/Theme/WindowTheme.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <tuple>
#include <cmath>

using namespace ControlPainting;

namespace {
constexpr int buttonSide = 22;
constexpr int verticalPadding = 5;
constexpr double lineOpacity = 0.1;
constexpr double matchOpacity = 0.35;
constexpr int yellowIndex = 3;
constexpr double fieldPoints = 13;
constexpr double statusPoints = 11;
// A frame: a Replace All that takes longer says so.
constexpr std::chrono::milliseconds replacingNoteDelay(16);
// A line longer than this has only the matches in sight across it marked: marking a match has
// the text system walk its line, and a line of a million characters holds a great many.
constexpr int longestWhollyMarkedLine = 4096;
// So too a row of more matches than this: marking each has the text system walk its line up
// to it, measuring again every tab on the way.
constexpr std::ptrdiff_t mostWhollyMarkedMatches = 64;

// The text searched last in any view, which Find Next takes with the bar closed.
QString& lastSearch() {
    static QString text;
    return text;
}

// A selection over more than a line is no search text.
std::optional<QString> searchText(const QTextCursor& cursor) {
    const QString selected = cursor.selectedText();
    if (selected.isEmpty() || selected.contains(QChar::ParagraphSeparator) || selected.contains(QChar::LineSeparator))
        return std::nullopt;
    return selected;
}
}  // namespace

const QList<FindBar::Command>& FindBar::commands() {
    static const QList<Command> all = {
        {QStringLiteral("find"), tr("Find…"), QStringLiteral("⌘F"), &FindBar::open, false},
        // The bar of an editable view always offers replacing.
        {QStringLiteral("findAndReplace"), tr("Find and Replace…"), QStringLiteral("⌥⌘F"), &FindBar::open, true},
        {QStringLiteral("findNext"), tr("Find Next"), QStringLiteral("⌘G"), &FindBar::findNext, false},
        {QStringLiteral("findPrevious"), tr("Find Previous"), QStringLiteral("⇧⌘G"), &FindBar::findPrevious, false},
        {QStringLiteral("useSelectionForFind"), tr("Use Selection for Find"), QStringLiteral("⌘E"),
         &FindBar::useSelectionForFind, false},
        // Its key in other editors is Search Sidebar's here.
        {QStringLiteral("jumpToSelection"), tr("Jump to Selection"), QString(), &FindBar::jumpToSelection, false},
    };
    return all;
}

FindBar* FindBar::of(QWidget* widget) {
    for (QWidget* at = widget; at; at = at->parentWidget())
        if (auto* bar = qobject_cast<FindBar*>(at)) return bar;
    return widget ? widget->findChild<FindBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

template <typename View>
FindBar::Target FindBar::targetOf(View& view, TopMargin setTopMargin) {
    return {&view,
            [&view] { return view.document(); },
            [&view] { return view.textCursor(); },
            [&view](const QTextCursor& cursor) {
                view.setTextCursor(cursor);
                view.ensureCursorVisible();
            },
            [&view](const QList<QTextEdit::ExtraSelection>& marks) { view.setExtraSelections(marks); },
            [&view](QPoint point) { return view.cursorForPosition(point); },
            [&view](const QTextCursor& cursor) { return view.cursorRect(cursor); },
            [&view] { return view.isReadOnly(); },
            std::move(setTopMargin)};
}

// A new text, an edit or a text filled in slices, a document put in its place.
FindBar::FindBar(QPlainTextEdit& view, TopMargin setTopMargin) : FindBar(targetOf(view, std::move(setTopMargin))) {
    connect(&view, &QPlainTextEdit::textChanged, this, &FindBar::textChanged);
}
FindBar::FindBar(QTextEdit& view, TopMargin setTopMargin) : FindBar(targetOf(view, std::move(setTopMargin))) {
    connect(&view, &QTextEdit::textChanged, this, &FindBar::textChanged);
}

FindBar::FindBar(Target target) : QWidget(target.view), target_(std::move(target)) {
    // The bar's controls are the interface's, not the code font of the view it sits on.
    setFont(QApplication::font());
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(Style::Spacing::small, verticalPadding, Style::Spacing::small, verticalPadding + 1);
    grid->setHorizontalSpacing(Style::Spacing::small);
    grid->setVerticalSpacing(Style::Spacing::xSmall);
    grid->setColumnStretch(0, 1);
    const auto makeField = [this](const QString& name) {
        auto* made = new QLineEdit(this);
        made->setFixedHeight(Style::Quiet::fieldHeight);
        made->setPlaceholderText(name);
        made->setAccessibleName(name);
        made->setTextMargins(Style::Spacing::xSmall, 0, Style::Spacing::xSmall, 0);
        new QuietFieldBackground(*made);
        made->setFont(designFont(QApplication::font(), fieldPoints));
        made->installEventFilter(this);
        return made;
    };
    field_ = makeField(tr("Find"));
    grid->addWidget(field_, 0, 0);
    auto* finding = new QHBoxLayout;
    finding->setSpacing(Style::Spacing::xxSmall);
    status_ = new QLabel(this);
    status_->setFont(designFont(QApplication::font(), statusPoints));
    finding->addWidget(status_);
    finding->addSpacing(Style::Spacing::xSmall);
    const auto button = [&](const QString& symbol, const QString& name, void (FindBar::*action)()) {
        auto* made = new QuietIconButton(symbol, buttonSide, this);
        made->setFocusPolicy(Qt::NoFocus);
        made->setToolTip(name);
        made->setAccessibleName(name);
        connect(made, &QAbstractButton::clicked, this, action);
        finding->addWidget(made);
    };
    button(QStringLiteral("chevron.up"), tr("Previous"), &FindBar::findPrevious);
    button(QStringLiteral("chevron.down"), tr("Next"), &FindBar::findNext);
    button(QStringLiteral("xmark"), tr("Done"), &FindBar::close);
    grid->addLayout(finding, 0, 1, Qt::AlignRight);

    replaceRow_ = new QWidget(this);
    auto* replacing = new QHBoxLayout(replaceRow_);
    replacing->setContentsMargins(0, 0, 0, 0);
    replacing->setSpacing(Style::Spacing::small);
    replaceField_ = makeField(tr("Replace"));
    grid->addWidget(replaceField_, 1, 0);
    for (const auto& [title, action] :
         {std::pair(tr("Replace"), &FindBar::replace), std::pair(tr("Replace All"), &FindBar::replaceAll)}) {
        auto* made = new PanelButton(title, PanelButton::Kind::secondary, false, InterfaceStyle::shared(), replaceRow_);
        made->setFocusPolicy(Qt::NoFocus);
        connect(made, &QAbstractButton::clicked, this, action);
        replacing->addWidget(made);
    }
    grid->addWidget(replaceRow_, 1, 1, Qt::AlignRight);

    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        lastSearch() = text;
        restart();
    });
    connect(&search_, &TextSearch::changed, this, &FindBar::searchChanged);
    replacingNote_.setSingleShot(true);
    replacingNote_.setInterval(replacingNoteDelay);
    connect(&replacingNote_, &QTimer::timeout, this, &FindBar::showStatus);
    target_.view->installEventFilter(this);
    target_.view->viewport()->installEventFilter(this);
    hide();
}

void FindBar::applyTheme(const CodeTheme& theme) {
    const QColor foreground = qColor(theme.foreground);
    background_ = qColor(theme.background);
    line_ = withOpacity(foreground, lineOpacity);
    currentFill_ = qColor(theme.palette.value(yellowIndex, theme.foreground));
    matchFill_ = withOpacity(currentFill_, matchOpacity);
    // Of the theme's two inks the one that reads on its yellow, light or dark as that is.
    const QColor back = qColor(theme.background);
    const auto distance = [this](const QColor& ink) { return std::abs(ink.lightnessF() - currentFill_.lightnessF()); };
    currentInk_ = distance(back) > distance(foreground) ? back : foreground;
    // A view's style sheet reaches the fields and would give them their own box and colours:
    // ours is drawn behind them.
    for (QLineEdit* field : {field_, replaceField_}) {
        QPalette colours = field->palette();
        colours.setColor(QPalette::PlaceholderText, withOpacity(foreground, Style::Ink::paneTertiary));
        field->setPalette(colours);
        field->setStyleSheet(
            QStringLiteral("QLineEdit { background: transparent; border: none; color: %1;"
                           " selection-background-color: %2; selection-color: %1; }")
                .arg(foreground.name(QColor::HexArgb), withOpacity(foreground, 0.2).name(QColor::HexArgb)));
    }
    QPalette statusColours = status_->palette();
    statusColours.setColor(QPalette::WindowText, withOpacity(foreground, Style::Ink::paneSecondary));
    status_->setPalette(statusColours);
    ViewEnvironment::setInk(*this, foreground, InkSurface::pane, theme.isDark);
    if (!isHidden()) {
        showFoundSelection();
        marked_.clear();
        mark();
    }
    update();
}

bool FindBar::offersReplace() const { return !target_.isReadOnly(); }

QString FindBar::query() const { return isHidden() ? lastSearch() : field_->text(); }

void FindBar::open() {
    const QTextCursor cursor = target_.cursor();
    if (const auto selected = searchText(cursor)) {
        field_->setText(*selected);
        lastSearch() = *selected;
    } else if (!lastSearch().isEmpty()) {
        field_->setText(lastSearch());
    }
    origin_ = QTextCursor(target_.document());
    origin_.setPosition(cursor.selectionStart());
    replaced_.reset();
    if (isHidden()) {
        ownPalette_ =
            target_.view->testAttribute(Qt::WA_SetPalette) ? std::optional(target_.view->palette()) : std::nullopt;
        replaceRow_->setVisible(offersReplace());
        replaceField_->setVisible(offersReplace());
        show();
        place();
        target_.setTopMargin(height());
    }
    showFoundSelection();
    raise();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
    restart();
}

void FindBar::close() {
    if (isHidden()) return;
    const QTextCursor match = target_.cursor();
    hide();
    target_.setTopMargin(0);
    seek_.reset();
    // A Replace All under way is dropped.
    replacesWhenFound_ = false;
    replacement_.reset();
    replacingNote_.stop();
    search_.clear();
    mark();
    // A view that took its palette from its window does so again.
    setViewPalette(ownPalette_.value_or(QPalette()));
    target_.view->setFocus(Qt::OtherFocusReason);
    // A text browser drops its selection as it takes the focus back: the match stays selected.
    target_.setCursor(match);
}

void FindBar::findNext() {
    replaced_.reset();
    seek(target_.cursor().selectionEnd(), true);
}

void FindBar::findPrevious() {
    replaced_.reset();
    seek(target_.cursor().selectionStart(), false);
}

void FindBar::useSelectionForFind() {
    const auto selected = searchText(target_.cursor());
    if (!selected) return;
    lastSearch() = *selected;
    if (isHidden()) return;
    field_->setText(*selected);
    origin_ = target_.cursor();
    origin_.setPosition(origin_.selectionStart());
    replaced_.reset();
    restart();
}

void FindBar::jumpToSelection() { target_.setCursor(target_.cursor()); }

bool FindBar::offers(const Command& command) const { return !command.replaces || offersReplace(); }

void FindBar::replace() {
    if (!offersReplace() || isHidden()) return;
    QTextCursor cursor = target_.cursor();
    if (cursor.hasSelection() && !query().isEmpty() &&
        cursor.selectedText().compare(query(), Qt::CaseInsensitive) == 0) {
        cursor.insertText(replaceField_->text());
        target_.setCursor(cursor);
    }
    findNext();
}

void FindBar::replaceAll() {
    if (!offersReplace() || isHidden() || query().isEmpty() || replacement_) return;
    if (!replacesWhenFound_) replacingNote_.start();
    // Once every match is known.
    if (search_.isSearching() || search_.query() != query()) {
        replacesWhenFound_ = true;
        search_.search(target_.document(), query(), origin_.position());
        showStatus();
        return;
    }
    replacesWhenFound_ = false;
    TextReplacement::Matches matches{{}, int(query().size()), replaceField_->text()};
    for (const int start : search_.matches())
        if (matches.starts.empty() || start >= matches.starts.back() + matches.length) matches.starts.push_back(start);
    if (matches.starts.empty()) {
        replacingNote_.stop();
        replaced_ = 0;
        return showStatus();
    }
    replacement_ = std::make_unique<TextReplacement>(*target_.document(), std::move(matches));
    connect(replacement_.get(), &TextReplacement::puttingIn, this, [this] {
        keptSelection_ = {replacement_->moved(target_.cursor().anchor()),
                          replacement_->moved(target_.cursor().position())};
        // Every cursor of the document is moved at each line put in: the marks' go, and stay
        // away until the text is in.
        mark();
    });
    connect(replacement_.get(), &TextReplacement::finished, this, &FindBar::replaced);
    mark();
    showStatus();
}

void FindBar::replaced(bool whole) {
    const int count = int(replacement_->matches().starts.size());
    // Dropped after this turn: it is the sender.
    replacement_.release()->deleteLater();
    replacingNote_.stop();
    // Edited meanwhile: the matches are found again, and replaced then.
    if (!whole) return replaceAll();
    QTextCursor selection(target_.document());
    selection.setPosition(keptSelection_.first);
    selection.setPosition(keptSelection_.second, QTextCursor::KeepAnchor);
    target_.setCursor(selection);
    replaced_ = count;
    mark();
    showStatus();
}

QString FindBar::status() const {
    // Said once a Replace All has taken longer than a frame.
    if ((replacesWhenFound_ || replacement_) && !replacingNote_.isActive()) return tr("Replacing…");
    if (replaced_) return tr("All Replaced (%1)").arg(QLocale().toString(*replaced_));
    const auto count = search_.count();
    if (!count || query().isEmpty()) return {};
    if (*count == 0) return tr("Not found");
    if (*count == 1) return tr("1 match");
    return tr("%1 matches").arg(QLocale().toString(*count));
}

void FindBar::restart() {
    QTextDocument* document = target_.document();
    if (origin_.isNull() || origin_.document() != document) {
        origin_ = QTextCursor(document);
        origin_.setPosition(std::clamp(selected_, 0, document->characterCount() - 1));
    }
    seek_ = Seek{origin_, true};
    search_.search(document, query(), origin_.position());
    takeSeek();
    mark();
    showStatus();
}

void FindBar::seek(int from, bool forward) {
    if (query().isEmpty()) return;
    QTextDocument* document = target_.document();
    QTextCursor place(document);
    place.setPosition(from);
    seek_ = Seek{place, forward};
    search_.search(document, query(), from);
    takeSeek();
    showStatus();
}

// Takes the step waiting for the search once the search has looked far enough.
void FindBar::takeSeek() {
    if (!seek_) return;
    if (seek_->from.document() != search_.document()) return seek_.reset();
    const auto found = search_.step(seek_->from.position(), seek_->forward);
    if (!found) return;
    seek_.reset();
    if (*found) select(**found);
}

void FindBar::searchChanged() {
    takeSeek();
    if (replacesWhenFound_ && !search_.isSearching()) replaceAll();
    mark();
    showStatus();
}

void FindBar::textChanged() {
    // Edits reach the search by themselves; a new document in the view is searched again.
    if (!search_.document() || target_.document() == search_.document()) return;
    if (isHidden()) return search_.clear();
    origin_ = QTextCursor();
    marked_.clear();
    restart();
}

void FindBar::select(int start) {
    selected_ = start;
    QTextCursor cursor(target_.document());
    cursor.setPosition(start);
    cursor.setPosition(start + int(search_.query().size()), QTextCursor::KeepAnchor);
    target_.setCursor(cursor);
}

// The matches in sight: for each row of the viewport, those that start between its left and
// its right edge, or end there.
std::vector<int> FindBar::visibleMatches() const {
    std::vector<int> shown;
    const QWidget* viewport = target_.view->viewport();
    const int wide = viewport->width();
    const int high = viewport->height();
    if (search_.matches().empty() || wide <= 0 || high <= 0) return shown;
    const int reach = int(search_.query().size()) - 1;
    const int end = target_.document()->characterCount() - 1;
    // A point off the text, in a margin or an indent, has the text system look through every
    // block after it: each row is found at the right edge of the text, and runs from the start
    // to the end of its line.
    const QTextDocument& document = *target_.document();
    const QTextFrameFormat root = document.rootFrame()->frameFormat();
    const int textRight =
        wide - 1 - int(document.documentMargin() + root.rightMargin() + root.border() + root.padding());
    const int textLeft =
        std::min(textRight, int(document.documentMargin() + root.leftMargin() + root.border() + root.padding()));
    int lowest = 0;
    for (int y = 0; y < high;) {
        const QTextCursor hit = target_.cursorAt(QPoint(std::max(0, textRight), y));
        const QRect row = target_.rectOf(hit);
        // Above the row of the nearest place, in a margin: down to that row.
        if (row.top() > y) {
            y = row.top();
            continue;
        }
        // A block of one line is its row: asking the text system for the line's ends would have it
        // read the whole line for its direction twice more, all of a line of brackets and digits.
        const QTextBlock block = hit.block();
        int left = block.position();
        int right = block.position() + block.length() - 1;
        if (!block.layout() || block.layout()->lineCount() != 1) {
            QTextCursor edge = hit;
            edge.movePosition(QTextCursor::StartOfLine);
            left = edge.position();
            edge.movePosition(QTextCursor::EndOfLine);
            right = edge.position();
        }
        int from = std::min(left, right);
        int to = std::max(left, right);
        auto [first, last] = search_.within(std::max(from - reach, lowest), to + 1);
        if (to - from > longestWhollyMarkedLine || last - first > mostWhollyMarkedMatches) {
            // From the row's left edge to its right.
            const int leftmost = target_.cursorAt(QPoint(std::max(0, textLeft), y)).position();
            from = std::max(from, std::min(leftmost, hit.position()));
            to = std::min(to, std::max(leftmost, hit.position()));
            std::tie(first, last) = search_.within(std::max(from - reach, lowest), to + 1);
        }
        shown.insert(shown.end(), first, last);
        if (!shown.empty()) lowest = shown.back() + 1;
        // Below the last line.
        if (row.bottom() < y && right >= end) break;
        y = std::max(y + 1, row.bottom() + 1);
    }
    return shown;
}

void FindBar::mark() {
    std::vector<int> shown = isHidden() || replacement_ ? std::vector<int>() : visibleMatches();
    // The same marks stay as they are: a step to another match in sight leaves them.
    if (shown == marked_) return;
    marked_ = std::move(shown);
    QList<QTextEdit::ExtraSelection> marks;
    QTextDocument* document = target_.document();
    const int length = int(search_.query().size());
    // Overlapping matches are marked as one stretch: a long text found in a run of its letter
    // would otherwise lay thousands of marks over each line.
    for (auto start = marked_.cbegin(); start != marked_.cend();) {
        int end = *start + length;
        auto next = std::next(start);
        for (; next != marked_.cend() && *next < end; ++next) end = *next + length;
        QTextEdit::ExtraSelection mark{QTextCursor(document), {}};
        mark.cursor.setPosition(*start);
        mark.cursor.setPosition(end, QTextCursor::KeepAnchor);
        mark.format.setBackground(matchFill_);
        marks.push_back(mark);
        start = next;
    }
    target_.setMarks(marks);
}

void FindBar::showStatus() {
    const QString text = status();
    if (status_->text() == text) return;
    status_->setText(text);
    // The row makes room for the new text at once, not at the next turn of the loop.
    layout()->activate();
}

// The current match is the view's selection, drawn as the find mark while the bar is open.
void FindBar::showFoundSelection() {
    QPalette found = target_.view->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        found.setColor(group, QPalette::Highlight, currentFill_);
        found.setColor(group, QPalette::HighlightedText, currentInk_);
    }
    setViewPalette(found);
}

void FindBar::setViewPalette(const QPalette& palette) {
    isSettingPalette_ = true;
    target_.view->setPalette(palette);
    isSettingPalette_ = false;
}

// Along the top of the view, over the room its text leaves there, beside the scroll bar.
void FindBar::place() {
    const QRect area = target_.view->contentsRect();
    const int right = target_.view->viewport()->geometry().right() + 1;
    setGeometry(area.left(), area.top(), right - area.left(), sizeHint().height());
}

const FindBar::Command* FindBar::commandOf(const QKeyEvent& key) const {
    const QKeySequence pressed(key.keyCombination());
    for (const Command& command : commands())
        if (!command.key.isEmpty() && offers(command) && Platform::KeyEquivalents::standard(command.key) == pressed)
            return &command;
    return nullptr;
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (watched == target_.view->viewport()) {
        if (type == QEvent::Resize && !isHidden()) place();
        // What a paint shows may have scrolled into sight (a plain text view scrolls without
        // telling its scroll bar's listeners): the marks are brought up to date before it.
        if (type == QEvent::Paint && !isHidden()) mark();
        return false;
    }
    const bool isKey = type == QEvent::ShortcutOverride || type == QEvent::KeyPress;
    if (watched == target_.view) {
        if (type == QEvent::Resize && !isHidden()) place();
        // The owner's new colours are kept for when the bar closes.
        if (type == QEvent::PaletteChange && !isHidden() && !isSettingPalette_) {
            ownPalette_ = target_.view->palette();
            showFoundSelection();
        }
        if (!isKey) return false;
        const Command* command = commandOf(*static_cast<QKeyEvent*>(event));
        if (!command) return false;
        // Ours before any shortcut of the window's.
        event->accept();
        if (type == QEvent::KeyPress) (this->*command->run)();
        return true;
    }
    if ((watched != field_ && watched != replaceField_) || !isKey) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool isEscape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
    const Command* command = commandOf(*key);
    if (!isReturn && !isEscape && !command) {
        if (type != QEvent::KeyPress) return false;
        // A key the field leaves would go on to the text view, which holds the current match as
        // its selection: Tab would type an indent over it. Every key stays in the bar.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            if (offersReplace()) (watched == field_ ? replaceField_ : field_)->setFocus(Qt::TabFocusReason);
        } else {
            watched->event(event);  // the field itself, past this filter
        }
        return true;
    }
    event->accept();
    if (type == QEvent::ShortcutOverride) return true;
    if (isEscape)
        close();
    else if (isReturn && watched == replaceField_)
        replace();
    else if (isReturn && key->modifiers().testFlag(Qt::ShiftModifier))
        findPrevious();
    else if (isReturn)
        findNext();
    else if (command->run == &FindBar::open)
        field_->selectAll();  // in the bar, Find keeps its text
    else
        (this->*command->run)();
    return true;
}

void FindBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    painter.fillRect(QRect(0, height() - 1, width(), 1), line_);
}
