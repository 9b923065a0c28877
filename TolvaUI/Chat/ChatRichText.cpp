/*
 * Shows a text document as a read-only widget with selection, links, copying and sideways
 * scrolling. refresh() fills a document, here or on a background thread, and swaps it in; a swap
 * forgets the measured sizes and puts the selection on the new text. Size questions may leave the
 * document laid out at some other width, so painting and hit tests first lay it out at the real
 * one. Mouse, keyboard and assistive tools all work on the same selection_, which must be a cursor
 * of the current document_.
 */
#include "TolvaUI/Chat/ChatRichText.h"

#include "Platform/Async/Background.h"
#include "TolvaUI/Chat/ChatStyle.h"
#include "TolvaUI/Chat/CodeLinesLayout.h"
#include "TolvaUI/Controls/TextDisposal.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextFragment>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QWheelEvent>

#include <cmath>
#include <memory>
#include <utility>

// Lets the optional action travel in a QVariant.
Q_DECLARE_METATYPE(std::optional<ChatOpenUrl>)

namespace ChatLinkEnvironment {

namespace {
constexpr char openUrlKey[] = "tolva.chatOpenUrl";
}  // namespace

// An empty action is stored as a valid value that holds nothing. openUrl returns none for it, just
// as it does when no value is found.
void setOpenUrl(QWidget& widget, const std::optional<ChatOpenUrl>& action) {
    ViewEnvironment::setValue(widget, openUrlKey, QVariant::fromValue(action));
}

std::optional<ChatOpenUrl> openUrl(const QWidget& widget) {
    const QVariant value = ViewEnvironment::value(widget, openUrlKey);
    return value.isValid() ? value.value<std::optional<ChatOpenUrl>>() : std::nullopt;
}

}  // namespace ChatLinkEnvironment

namespace {

// Shared by the chat texts of one kind (prose, quotes ...): a view the layout has not offered
// a width yet measures at the width the last one of its kind was offered, which is most often
// the width it is offered next. Across kinds it would not be: a quote is narrower than prose.
QHash<const QMetaObject*, double> lastOfferedWidths;

// Sizes kept per view, for a layout that asks about a few widths in turn.
constexpr size_t keptSizes = 4;

// Points a wheel line scrolls unwrapped text sideways.
constexpr int sidewaysStep = 20;

// The text reaches assistive tools as a read-only text field, as a text browser does.
class AccessibleChatText final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit AccessibleChatText(ChatRichText* text) : QAccessibleWidget(text, QAccessible::EditableText) {}

    // A void pointer carries no type, so the cast must name the base: the text interface sits at
    // another address than the widget interface.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // The role given to the constructor is that of an editable field; this flag tells tools
        // that the text cannot be changed.
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return view()->document()->toPlainText();
        return QAccessibleWidget::text(kind);
    }

    // There is at most one selection, so any index but 0 gets the empty range 0 to 0.
    void selection(int index, int* start, int* end) const override {
        const QTextCursor& selected = view()->selection();
        *start = *end = 0;
        if (index == 0 && selected.hasSelection()) {
            *start = selected.selectionStart();
            *end = selected.selectionEnd();
        }
    }
    int selectionCount() const override { return view()->selection().hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { setSelection(0, 0, 0); }
    // The start becomes the anchor and the end the moving side, so equal values just place the
    // cursor. Clamping keeps tools from asking for positions outside the text, which QTextCursor
    // would refuse.
    void setSelection(int, int start, int end) override {
        QTextCursor cursor(const_cast<QTextDocument*>(view()->document()));
        cursor.setPosition(std::clamp(start, 0, characterCount()));
        cursor.setPosition(std::clamp(end, 0, characterCount()), QTextCursor::KeepAnchor);
        view()->setSelection(cursor);
    }
    int cursorPosition() const override { return view()->selection().position(); }
    void setCursorPosition(int position) override { setSelection(0, position, position); }
    // The end is exclusive: 2 to 4 of "abcdef" gives "cd".
    QString text(int start, int end) const override {
        return view()->document()->toPlainText().mid(start, end - start);
    }
    // The document counts its closing paragraph separator too: "abc" counts 4 there and 3 here.
    int characterCount() const override { return view()->document()->characterCount() - 1; }
    // Tools expect screen coordinates, so the rectangle is rounded outwards and then mapped from
    // the widget.
    QRect characterRect(int offset) const override {
        const QRect rect = view()->characterRect(offset).toAlignedRect();
        return QRect(view()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override { return view()->positionAt(view()->mapFromGlobal(point)); }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

private:
    ChatRichText* view() const { return static_cast<ChatRichText*>(widget()); }
};

// Null for other objects leaves them to the other accessibility factories.
QAccessibleInterface* accessibleChatText(const QString&, QObject* object) {
    auto* text = qobject_cast<ChatRichText*>(object);
    return text ? new AccessibleChatText(text) : nullptr;
}

// The text of a standard menu entry, with its shortcut where the platform shows them.
QString menuText(const char* text, std::optional<QKeySequence::StandardKey> key = std::nullopt) {
    // Looked up in the context of Qt's own text control, so the entries use the translations that
    // come with Qt.
    QString title = QCoreApplication::translate("QWidgetTextControl", text);
    if (key && QGuiApplication::styleHints()->showShortcutsInContextMenus())
        title += u'\t' + QKeySequence(*key).toString(QKeySequence::NativeText);
    return title;
}

// What a selection copies: its plain text, and its rich text for programs that take it.
QMimeData* selectionData(const QTextCursor& selection) {
    // Has no parent: the clipboard takes it over in setMimeData.
    auto* data = new QMimeData;
    const QTextDocumentFragment fragment(selection);
    data->setText(fragment.toPlainText());
    data->setHtml(fragment.toHtml());
    return data;
}

// Whether two documents hold the same text in the same formats, frames and tables: their
// formats, raw texts and the format of every block and run, read once rather than both
// written out as HTML, which took seconds for a long coloured code block.
bool sameContent(const QTextDocument& one, const QTextDocument& other) {
    // The counts come first as they cost least and settle most changes. Equal format lists are
    // also what makes the format indexes below comparable between the two documents.
    if (one.characterCount() != other.characterCount() || one.blockCount() != other.blockCount() ||
        one.defaultFont() != other.defaultFont() || one.allFormats() != other.allFormats() ||
        one.toRawText() != other.toRawText())
        return false;
    // Both have the same number of blocks, so the twin is valid for as long as the block is.
    for (QTextBlock block = one.begin(), twin = other.begin(); block.isValid();
         block = block.next(), twin = twin.next()) {
        if (block.position() != twin.position() || block.blockFormatIndex() != twin.blockFormatIndex() ||
            block.charFormatIndex() != twin.charFormatIndex())
            return false;
        QTextBlock::iterator run = block.begin();
        QTextBlock::iterator twinRun = twin.begin();
        for (; !run.atEnd() && !twinRun.atEnd(); ++run, ++twinRun) {
            const QTextFragment fragment = run.fragment();
            const QTextFragment twinFragment = twinRun.fragment();
            if (fragment.position() != twinFragment.position() || fragment.length() != twinFragment.length() ||
                fragment.charFormatIndex() != twinFragment.charFormatIndex())
                return false;
        }
        // One block has runs left while the other has none.
        if (run.atEnd() != twinRun.atEnd()) return false;
    }
    return true;
}

}  // namespace

// Leaves the document empty. The text comes from a virtual method, so a subclass calls refresh()
// once it is constructed.
ChatRichText::ChatRichText(Wrapping wrapping, QWidget* parent, Links links, Layout layout)
    : QWidget(parent), wrapping_(wrapping), links_(links), layout_(layout),
      document_(newDocument(wrapping, layout, this)), selection_(document_) {
    // The static runs the installation once for the whole program, when the first text is made.
    static const bool accessible = [] {
        QAccessible::installFactory(accessibleChatText);
        return true;
    }();
    Q_UNUSED(accessible);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is down and the hand cursor over links
    // would not appear.
    setMouseTracking(links == Links::followed);
    setCursor(links == Links::followed ? Qt::ArrowCursor : Qt::IBeamCursor);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // Wrapping text is as tall as its height for the width it gets. Not a fixed height: a layout
    // caps a fixed height at the size hint, the height for the width last asked about, so a
    // column that narrowed would cut the text and leave bare ground under it.
    QSizePolicy policy(QSizePolicy::Expanding,
                       wrapping == Wrapping::wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(wrapping == Wrapping::wraps);
    setSizePolicy(policy);
}

QColor ChatRichText::linkColor() {
    const InterfaceStyle& style = InterfaceStyle::shared();
    return style.textAccent().value_or(style.accentColor());
}

// Also runs on a background thread, with no parent, so it must not touch any widget.
QTextDocument* ChatRichText::newDocument(Wrapping wrapping, Layout layout, QObject* parent) {
    auto* document = new QTextDocument(parent);
    // Nobody undoes chat text: inserts keep no undo steps.
    document->setUndoRedoEnabled(false);
    // Qt's default margin would push the text in from the widget's edges.
    document->setDocumentMargin(0);
    QTextOption option = document->defaultTextOption();
    // Breaks between words where it can, and inside a word too long for the line.
    option.setWrapMode(wrapping == Wrapping::wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    document->setDefaultTextOption(option);
    // The document takes ownership of the layout set on it.
    if (layout == Layout::linesInSight) document->setDocumentLayout(new CodeLinesLayout(document));
    return document;
}

void ChatRichText::buildInto(QTextDocument& document, const Recipe& build) {
    // One edit for the whole build: an insert outside an edit lays its block out to place the cursor.
    QTextCursor edit(&document);
    edit.beginEditBlock();
    build(document);
    edit.endEditBlock();
}

// Shows a text at once the first time and avoids needless swaps later. With a recipe for
// elsewhere, the first call still fills the text in place, so there is something to see, and then
// starts the background build that replaces it. Later calls with a recipe leave the shown text
// alone until their build is done.
void ChatRichText::refresh() {
    // Counted before anything else, so that a background build still under way finds its number
    // out of date and is dropped.
    ++builds_;
    // A recipe still in the queue belongs to an older refresh.
    waitingRecipe_.reset();
    std::optional<Recipe> elsewhere = recipeElsewhere();
    const Recipe inPlace = [this](QTextDocument& document) { build(document); };
    if (elsewhere && revision_ > 0) return buildElsewhere(std::move(*elsewhere));
    // Once the empty document has been measured its cached sizes are stale, so even a first text
    // then goes through replaceDocument, which clears them.
    if (revision_ == 0 && layouts_ == 0) {
        // The first text goes into the empty document, which nothing has laid out yet.
        buildInto(*document_, inPlace);
    } else {
        // If the text turns out unchanged, the pointer deletes the new document on return.
        std::unique_ptr<QTextDocument> next(newDocument(wrapping_, layout_, this));
        buildInto(*next, inPlace);
        // A later text replaces the shown one only when it differs, so that an unchanged text
        // keeps its layout and selection.
        if (revision_ > 0 && sameContent(*next, *document_)) return;
        // From here document_ refers to it and the widget, its parent, keeps it alive.
        replaceDocument(next.release());
    }
    showNewText();
    if (elsewhere) buildElsewhere(std::move(*elsewhere));
}

ChatRichText::~ChatRichText() { letGo(document_); }

// The parent is taken off first: with it the document would have two owners, the widget and the
// disposal.
void ChatRichText::letGo(QTextDocument* document) {
    document->setParent(nullptr);
    TextDisposal::dispose(std::unique_ptr<QTextDocument>(document));
}

// Width and sizes were measured on the old text. Callers go on with showNewText, which moves
// selection_ off the old document.
void ChatRichText::replaceDocument(QTextDocument* document) {
    letGo(std::exchange(document_, document));
    laidOutWidth_.reset();
    measured_.clear();
}

void ChatRichText::showNewText() {
    // At the start of the new text (a cursor kept over the build would have moved to its end).
    selection_ = QTextCursor(document_);
    // The word a drag would extend from was in the old text.
    word_ = QTextCursor();
    // A new text may be narrower; nothing is laid out for a text not scrolled.
    if (sideways_ > 0) scrollSideways(sideways_);
    // Above 0 means that a text has been shown, which refresh() relies on.
    ++revision_;
    // The height may have changed, so the layout has to ask again.
    updateGeometry();
    update();
}

// Runs one background build at a time. A recipe that comes in meanwhile waits, and a newer one
// takes its place: if the second and third arrive during the first, the second is never built.
void ChatRichText::buildElsewhere(Recipe recipe) {
    if (buildingElsewhere_) {
        waitingRecipe_ = std::move(recipe);
        return;
    }
    buildingElsewhere_ = true;
    // The number of the refresh this build answers, compared again when it is done.
    const quint64 build = builds_;
    // Filled before anything lays it out or measures it, which only the window's thread does, and
    // bound to no thread until it is shown.
    const auto built = Platform::inBackground([recipe = std::move(recipe), wrapping = wrapping_, layout = layout_] {
        // The callback gets a const shared pointer; the unique pointer inside can still be
        // released from there, and deletes the document if nobody does.
        auto document = std::make_shared<std::unique_ptr<QTextDocument>>(newDocument(wrapping, layout, nullptr));
        buildInto(**document, recipe);
        // Lines laid out in sight are measured in a pass over the whole text: here, not in a turn
        // of the window.
        if (layout == Layout::linesInSight) (*document)->documentLayout()->documentSize();
        (*document)->moveToThread(nullptr);
        return document;
    });
    Platform::whenFinished(built, this, [this, build](const std::shared_ptr<std::unique_ptr<QTextDocument>>& built) {
        // Cleared before the waiting recipe starts, or buildElsewhere would just queue it again.
        buildingElsewhere_ = false;
        if (waitingRecipe_) {
            Recipe newest = std::move(*waitingRecipe_);
            // Moving out of an optional leaves it set, so it has to be emptied by hand.
            waitingRecipe_.reset();
            buildElsewhere(std::move(newest));
        }
        // A refresh came after this build began, so its text is out of date and must not replace a
        // newer one. A current document joins this thread before it gets its parent, since Qt
        // allows no parent from another thread.
        if (build != builds_) return;
        (*built)->moveToThread(thread());
        (*built)->setParent(this);
        // The widget owns the document as its parent by now, so the pointer must let go.
        replaceDocument(built->release());
        showNewText();
    });
}

// Lays the document out if the width differs from the last one and returns its size in whole
// points. A width of -1 means no limit: the text keeps its natural width. Heights are rounded up
// so the last line is not cut: 40.2 becomes 41.
QSize ChatRichText::layOut(int width) const {
    // Empty after a swap of documents, and so unequal to any width.
    if (laidOutWidth_ != width) {
        // Lines laid out in sight never wrap, and their measures are kept while the text stays.
        if (layout_ == Layout::whole) document_->setTextWidth(width);
        laidOutWidth_ = width;
        // refresh() reads this to tell whether the first document is still untouched.
        ++layouts_;
    }
    const QSizeF laidOut = document_->documentLayout()->documentSize();
    const double natural = layout_ == Layout::linesInSight ? laidOut.width() : document_->idealWidth();
    return QSize(int(std::ceil(width < 0 ? natural : width)), int(std::ceil(laidOut.height())));
}

// Answers repeated questions from the kept sizes; when four are kept, a new width drops the
// oldest. A kept answer does not lay anything out: after 300, 320 and 300 again the document still
// stands at 320.
QSize ChatRichText::sizeAt(int width) const {
    for (const Measured& size : measured_)
        if (size.width == width) return size.size;
    const QSize size = layOut(width);
    if (measured_.size() == keptSizes) measured_.erase(measured_.begin());
    measured_.push_back({width, size});
    return size;
}

// Needed before reading any position from the layout, which a size question may have left at
// another width.
void ChatRichText::layOutAtWidth() const { layOut(wrapping_ == Wrapping::wraps ? width() : -1); }

bool ChatRichText::hasHeightForWidth() const { return wrapping_ == Wrapping::wraps; }

// Remembers the offered width twice: for this view and for others of its class that have not been
// offered one. Text that does not wrap has the same height at any width.
int ChatRichText::heightForWidth(int width) const {
    if (wrapping_ == Wrapping::scrollsSideways) return sizeHint().height();
    lastWidth_ = width;
    lastOfferedWidths.insert(metaObject(), width);
    return sizeAt(width).height();
}

// Goes from the best guess to the weakest: this view's own last width, the last one offered to its
// class, then the default. A value of 0 means that none was offered.
double ChatRichText::widthWithoutOffer() const {
    if (lastWidth_ > 0) return lastWidth_;
    if (const double offered = lastOfferedWidths.value(metaObject()); offered > 0) return offered;
    return ChatStyle::Prose::defaultWidth;
}

QSize ChatRichText::sizeHint() const { return sizeAt(wrapping_ == Wrapping::wraps ? int(widthWithoutOffer()) : -1); }

// Wrapping text may be squeezed to any size, its height following from the width. Unwrapped text
// may get narrower, as it scrolls, but must keep its full height.
QSize ChatRichText::minimumSizeHint() const { return QSize(0, wrapping_ == Wrapping::wraps ? 0 : sizeHint().height()); }

void ChatRichText::setSelection(const QTextCursor& selection) {
    // Refuses cursors of another document, such as one taken before the text was swapped: their
    // positions mean nothing in the shown text.
    if (selection.document() != document_) return;
    selection_ = selection;
    // The flag marks a selection reached by Tab, so any other way of selecting has to clear it.
    linkFocused_ = false;
    update();
}

void ChatRichText::selectAll() {
    selection_.select(QTextCursor::Document);
    linkFocused_ = false;
    update();
}

void ChatRichText::copy() const {
    // Without a selection the clipboard keeps what it holds.
    if (selection_.hasSelection()) QApplication::clipboard()->setMimeData(selectionData(selection_));
}

QString ChatRichText::anchorAt(const QPoint& point) const {
    layOutAtWidth();
    return document_->documentLayout()->anchorAt(inText(point));
}

// Gives a strip 1 wide at the left of the position, in widget coordinates, so the sideways offset
// is taken off. A position without a block or a laid out line gives an empty rectangle.
QRectF ChatRichText::characterRect(int position) const {
    layOutAtWidth();
    // The cast holds because newDocument installs a CodeLinesLayout for exactly this kind.
    if (layout_ == Layout::linesInSight)
        return static_cast<const CodeLinesLayout*>(document_->documentLayout())
            ->characterRect(position)
            .translated(-sideways_, 0);
    const QTextBlock block = document_->findBlock(position);
    if (!block.isValid() || !block.layout()) return {};
    // Lines count from the start of their block, not of the document.
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    if (!line.isValid()) return {};
    const QPointF origin = document_->documentLayout()->blockBoundingRect(block).topLeft();
    return QRectF(origin.x() + line.cursorToX(position - block.position()) - sideways_, origin.y() + line.y(), 1,
                  line.height());
}

int ChatRichText::positionAt(const QPoint& point) const {
    layOutAtWidth();
    // A fuzzy hit takes the nearest position, so a click beside a line still lands in it.
    return document_->documentLayout()->hitTest(inText(point), Qt::FuzzyHit);
}

QMenu* ChatRichText::createStandardContextMenu(const QPoint& point) {
    auto* menu = new QMenu(this);
    QAction* copyAction = menu->addAction(menuText("&Copy", QKeySequence::Copy), this, &ChatRichText::copy);
    copyAction->setEnabled(selection_.hasSelection());
    copyAction->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy")));
    copyAction->setObjectName(QStringLiteral("edit-copy"));
    if (links_ == Links::followed) {
        // Read when the menu is made and copied into the action, so what is copied stays the link
        // under the click even if the text changes while the menu is open.
        const QString link = anchorAt(point);
        QAction* linkAction = menu->addAction(menuText("Copy &Link Location"), this, [link] {
            auto* data = new QMimeData;
            data->setText(link);
            QApplication::clipboard()->setMimeData(data);
        });
        // Off a link the entry stays in the menu, greyed out.
        linkAction->setEnabled(!link.isEmpty());
        linkAction->setObjectName(QStringLiteral("link-copy"));
    }
    menu->addSeparator();
    QAction* selectAllAction =
        menu->addAction(menuText("Select All", QKeySequence::SelectAll), this, &ChatRichText::selectAll);
    selectAllAction->setEnabled(!document_->isEmpty());
    selectAllAction->setIcon(QIcon::fromTheme(QStringLiteral("edit-select-all")));
    selectAllAction->setObjectName(QStringLiteral("select-all"));
    return menu;
}

void ChatRichText::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void ChatRichText::paintEvent(QPaintEvent* event) {
    layOutAtWidth();
    QPainter painter(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.clip = event->rect();
    context.cursorPosition = -1;
    // A link reached by Tab is drawn in the style's focus format, other selections in the
    // highlight colours.
    if (selection_.hasSelection() && linkFocused_) {
        QAbstractTextDocumentLayout::Selection selected;
        selected.cursor = selection_;
        QStyleOption option;
        option.initFrom(this);
        QStyleHintReturnVariant look;
        style()->styleHint(QStyle::SH_TextControl_FocusIndicatorTextCharFormat, &option, this, &look);
        selected.format = qvariant_cast<QTextFormat>(look.variant).toCharFormat();
        context.selections.append(selected);
    } else if (selection_.hasSelection()) {
        QAbstractTextDocumentLayout::Selection selected;
        selected.cursor = selection_;
        // The highlight pales when another widget has the focus.
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        selected.format.setBackground(context.palette.brush(group, QPalette::Highlight));
        selected.format.setForeground(context.palette.brush(group, QPalette::HighlightedText));
        QStyleOption option;
        option.initFrom(this);
        if (style()->styleHint(QStyle::SH_RichText_FullWidthSelection, &option, this))
            selected.format.setProperty(QTextFormat::FullWidthSelection, true);
        context.selections.append(selected);
    }
    painter.setClipRect(context.clip);
    // The clip is set in widget coordinates before the painter moves. The layout draws in text
    // coordinates, so its own clip moves the other way: scrolled by 50, a dirty strip from 0 to
    // 100 covers the text from 50 to 150.
    painter.translate(-sideways_, 0);
    context.clip.translate(sideways_, 0);
    document_->documentLayout()->draw(&painter, context);
}

void ChatRichText::scrollSideways(int offset) {
    // The furthest offset brings the text's right end to the widget's edge: 900 points of text in
    // a width of 600 scroll from 0 to 300. Text that fits, or wraps, stays at 0.
    const int widest = wrapping_ == Wrapping::wraps ? 0 : std::max(0, sizeHint().width() - width());
    offset = std::clamp(offset, 0, widest);
    if (offset == sideways_) return;
    sideways_ = offset;
    update();
}

void ChatRichText::wheelEvent(QWheelEvent* event) {
    // A sideways turn scrolls three lines of 20 points a notch, as a scroll area does; an upright
    // one, or one the text cannot follow, goes on to the transcript.
    const QPoint delta = event->angleDelta();
    if (wrapping_ == Wrapping::wraps || std::abs(delta.x()) <= std::abs(delta.y())) return event->ignore();
    // Counted in 120ths of a point, as a notch is 120. With three lines a notch, that makes 120 *
    // 3 * 20 = 7200, or 60 points.
    const int turned = delta.x() * QApplication::wheelScrollLines() * sidewaysStep + wheelRemainder_;
    // Keeps what is less than a point, so that fine touchpad steps add up: with three lines, a
    // delta of 1 leaves 60, and the next one completes a point.
    wheelRemainder_ = turned % 120;
    const int before = sideways_;
    scrollSideways(sideways_ - turned / 120);
    // At either end the turn is passed on to the parent.
    if (sideways_ == before) event->ignore();
}

void ChatRichText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A wider widget has less to scroll: at offset 300 in 900 points of text, growing from 600 to
    // 800 brings the offset down to 100.
    scrollSideways(sideways_);
}

// Moves the free end of the selection to the position. After a double click, when word_ is set, it
// grows by whole words and keeps the first word in.
void ChatRichText::extendSelection(int position) {
    if (!word_.hasSelection()) {
        selection_.setPosition(position, QTextCursor::KeepAnchor);
        return;
    }
    // By whole words from the word first chosen.
    QTextCursor word(document_);
    word.setPosition(position);
    word.select(QTextCursor::WordUnderCursor);
    if (position < word_.selectionStart()) {
        // Going back past the first word, the anchor changes to that word's end. In "one two
        // three" with "two" chosen at 4 to 7, position 1 selects from 7 back to 0.
        selection_.setPosition(word_.selectionEnd());
        selection_.setPosition(std::min(position, word.hasSelection() ? word.selectionStart() : position),
                               QTextCursor::KeepAnchor);
    } else {
        // Going forward, the anchor is the first word's start: in the same text, position 9
        // selects 4 to 13, up to the end of "three". With no word at the position, the position
        // itself is the end.
        selection_.setPosition(word_.selectionStart());
        selection_.setPosition(std::max(position, word.hasSelection() ? word.selectionEnd() : position),
                               QTextCursor::KeepAnchor);
    }
}

void ChatRichText::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    const QPoint point = event->position().toPoint();
    // Kept for the release, which opens a link only if it is the one pressed on.
    pressedLink_ = links_ == Links::followed ? anchorAt(point) : QString();
    // Noted before the press below clears the selection, as the release needs to know.
    hadSelectionOnPress_ = selection_.hasSelection();
    // Qt has no event for a triple click: it is a press soon after a double click and close to it.
    const bool thirdClick =
        doubleClickTime_ &&
        event->timestamp() - *doubleClickTime_ < quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval()) &&
        (point - doubleClickPoint_).manhattanLength() < QApplication::startDragDistance();
    // Forgotten after one press, so a fourth click starts anew.
    doubleClickTime_.reset();
    if (thirdClick) {
        // The line's whole block, its line feed too.
        selection_.movePosition(QTextCursor::StartOfBlock);
        // The anchor stays at the block's start while the end moves over the text and then one
        // more character, the line feed. In the last block there is none, and the end stays.
        selection_.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        selection_.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        linkFocused_ = false;
        pressedLink_.clear();
        word_ = QTextCursor();
        // A move with the button still down must not shrink the chosen block.
        selecting_ = false;
        update();
        return;
    }
    const int position = positionAt(point);
    if (position < 0) return event->ignore();
    selecting_ = true;
    linkFocused_ = false;
    if (event->modifiers() == Qt::ShiftModifier) {
        extendSelection(position);
    } else {
        // A plain press ends selecting by words; a press with Shift keeps the word and extends
        // from it.
        word_ = QTextCursor();
        selection_.setPosition(position);
    }
    update();
}

void ChatRichText::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (links_ == Links::followed) showHoveredLink(point);
    // Tracking also sends moves without a button, which must not select.
    if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
    const int position = positionAt(point);
    if (position < 0) return;
    extendSelection(position);
    update();
}

void ChatRichText::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    // Some platforms have a second clipboard that holds the current selection for pasting with the
    // middle button.
    if (selecting_ && selection_.hasSelection() && QApplication::clipboard()->supportsSelection())
        QApplication::clipboard()->setMimeData(selectionData(selection_), QClipboard::Selection);
    selecting_ = false;
    if (links_ == Links::none) return;
    const QPoint point = event->position().toPoint();
    const QString link = anchorAt(point);
    // A press and release on a link opens it, unless the user dragged out a selection.
    if (link.isEmpty() || link != pressedLink_) return;
    if (selection_.hasSelection() && !hadSelectionOnPress_) return;
    // An exact hit is asked for, so that empty space near the link does not count as the link.
    const int position = document_->documentLayout()->hitTest(inText(point), Qt::ExactHit);
    if (position < 0) return;
    selection_.setPosition(position);
    pressedLink_.clear();
    update();
    // Comes last, when the cursor and the pressed link are settled, since the action runs code
    // from outside this class.
    openLink(link);
}

void ChatRichText::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    const QPoint point = event->position().toPoint();
    const int position = positionAt(point);
    if (position < 0) return event->ignore();
    selection_.setPosition(position);
    selection_.select(QTextCursor::WordUnderCursor);
    linkFocused_ = false;
    // A drag from here goes on by whole words.
    word_ = selection_;
    selecting_ = true;
    // The release of the second click must not open the link.
    pressedLink_.clear();
    // Time and place let the next press count as a third click.
    doubleClickTime_ = event->timestamp();
    doubleClickPoint_ = point;
    if (selection_.hasSelection() && QApplication::clipboard()->supportsSelection())
        QApplication::clipboard()->setMimeData(selectionData(selection_), QClipboard::Selection);
    update();
}

void ChatRichText::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) return copy();
    const bool activates =
        event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (activates && links_ == Links::followed && selection_.hasSelection()) {
        // The link the selection ends in, as a text browser opens it.
        QTextCursor at(document_);
        at.setPosition(selection_.selectionEnd());
        // A cursor's format is that of the character before it, so at the end of a selected link
        // it is still the link's.
        const QString href = at.charFormat().anchorHref();
        if (!href.isEmpty()) return openLink(href);
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        if (QApplication::clipboard()->supportsSelection())
            QApplication::clipboard()->setMimeData(selectionData(selection_), QClipboard::Selection);
        return;
    }
    // Keys without a use here go on to the parent.
    event->ignore();
}

// Finds the next link after the selection, or the last one before it. Links are gathered anew at
// each call, so they match the shown text. With links at 3 to 7 and 10 to 14 and the first one
// selected, forward starts at 7 and finds the second; backward starts at 3 and finds none.
QTextCursor ChatRichText::nextLink(bool forward) const {
    const int from = forward ? selection_.selectionEnd() : selection_.selectionStart();
    // Fragments of one link side by side make one link.
    struct Link {
        int start;
        int end;
        QString href;
    };
    std::vector<Link> links;
    for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment piece = fragment.fragment();
            const QTextCharFormat format = piece.charFormat();
            if (!format.isAnchor() || format.anchorHref().isEmpty()) continue;
            const int start = piece.position();
            const int end = start + piece.length();
            // A link with a bold word inside is several fragments; they touch and share an
            // address, so Tab stops once.
            if (!links.empty() && links.back().end == start && links.back().href == format.anchorHref())
                links.back().end = end;
            else
                links.push_back({start, end, format.anchorHref()});
        }
    }
    QTextCursor found;
    const auto select = [&](const Link& link) {
        found = QTextCursor(document_);
        found.setPosition(link.start);
        found.setPosition(link.end, QTextCursor::KeepAnchor);
    };
    if (forward) {
        const auto next =
            std::find_if(links.begin(), links.end(), [&](const Link& link) { return link.start >= from; });
        if (next != links.end()) select(*next);
    } else {
        const auto previous =
            std::find_if(links.rbegin(), links.rend(), [&](const Link& link) { return link.end <= from; });
        if (previous != links.rend()) select(*previous);
    }
    // Without a match this is a null cursor, which has no selection.
    return found;
}

// Tab walks through the links before the focus leaves. Returning true tells Qt that the focus
// stays here.
bool ChatRichText::focusNextPrevChild(bool forward) {
    if (links_ == Links::followed) {
        if (const QTextCursor link = nextLink(forward); link.hasSelection()) {
            selection_ = link;
            linkFocused_ = true;
            update();
            return true;
        }
        // Past the last link in this direction the highlight is taken off before the focus moves
        // on.
        if (linkFocused_) {
            selection_.clearSelection();
            linkFocused_ = false;
            update();
        }
    }
    return QWidget::focusNextPrevChild(forward);
}

void ChatRichText::showHoveredLink(const QPoint& point) {
    const QString link = anchorAt(point);
    // Moves within one link, or away from links, leave the cursor shape as it is.
    if (link == hoveredLink_) return;
    hoveredLink_ = link;
    setCursor(link.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void ChatRichText::openLink(const QString& href) {
    // A link that is no URL does nothing; what an URL opens is the action's business.
    const QUrl url(href);
    if (!url.isValid() || url.isEmpty()) return;
    // The action is looked up at the time of the click; without one the link does nothing.
    if (const auto action = ChatLinkEnvironment::openUrl(*this); action && action->open) action->open(url);
}

bool ChatRichText::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Leave:
        // Once the mouse has left, no move arrives to take back the hand cursor.
        if (!hoveredLink_.isEmpty()) {
            hoveredLink_.clear();
            setCursor(Qt::ArrowCursor);
        }
        break;
    case QEvent::FocusOut:
        // A link reached by Tab lets go when the focus leaves for another widget.
        if (linkFocused_ && static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            selection_.clearSelection();
            linkFocused_ = false;
        }
        [[fallthrough]];
    case QEvent::FocusIn:
        // The selection's colours follow the focus.
        update();
        break;
    default:
        // Colours come from the environment, so a change there builds the text anew; refresh()
        // keeps the shown document if the result is the same.
        if (event->type() == ViewEnvironment::changeEvent()) refresh();
        break;
    }
    return QWidget::event(event);
}
