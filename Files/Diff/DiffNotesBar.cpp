/*
 * Turns one set of values into the state of the notes bar, its send menu and its popup list. The
 * constructor builds the widgets and wires them once; apply() then stores new values and shows,
 * hides, relabels and recolours what is there. Clicks read the values stored at that time, not
 * those present when the handlers were connected. The popup gets copies of the notes when it opens
 * and reports back through callbacks that first check whether the bar still exists.
 */
#include "Files/Diff/DiffNotesBar.h"

#include "Files/Editor/CodeTextAttributes.h"
#include "Files/ReviewNotes/ReviewSendMenu.h"
#include "Platform/Desktop/SymbolImage.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Style.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The spinner's size, 28 by 7, derives from this side too.
constexpr int symbolSide = 14;
constexpr double captionPoints = 10;
// A factor on the alpha of the secondary ink, not an alpha by itself.
constexpr double chipFill = 0.15;
constexpr int chipRadius = 3;

// Renders 28 by 28 pixels for a symbol shown at 14, so it keeps its detail on a display with a
// scale of two.
QIcon symbolIcon(const QString& symbol, const QColor& colour) {
    return QIcon(QPixmap::fromImage(Platform::SymbolImage::render(symbol, QSize(symbolSide, symbolSide) * 2, colour)));
}

// The button has no parent until the bar's layout takes it, and no icon until apply() renders one
// in the theme's colour.
QToolButton* accessoryButton(const QString& symbol) {
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(symbolSide, symbolSide));
    button->setProperty("symbol", symbol);
    return button;
}

// The part after the last slash: "src/ui/Bar.cpp" gives "Bar.cpp", and a path without a slash
// comes back whole.
QString fileName(const QString& path) { return path.section(u'/', -1); }

}  // namespace

LineChip::LineChip(const ReviewNote& note, QWidget* parent) : QLabel(text(note), parent) {
    QFont caption = font();
    caption.setPointSizeF(Style::typePoints(captionPoints));
    setFont(caption);
    setContentsMargins(4, 1, 4, 1);
    // The fixed policy holds the chip to its text, so spare width in a heading goes to the stretch
    // and does not widen the fill.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString LineChip::text(const ReviewNote& note) {
    QString text = u'L' + QString::number(note.startLine);
    if (note.endLine != note.startLine) text += QStringLiteral("-L") + QString::number(note.endLine);
    return text;
}

// The fill goes under the text, so it is painted first. The painter must end before
// QLabel::paintEvent opens its own, as a widget takes one active painter at a time.
void LineChip::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(float(Style::Ink::systemSecondary * chipFill));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), chipRadius, chipRadius);
    painter.end();
    QLabel::paintEvent(event);
}

NoteSummary::NoteSummary(const ReviewNote& note, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(4);
    auto* name = new OneLineLabel(fileName(note.path));
    QFont medium = name->font();
    medium.setWeight(QFont::Medium);
    name->setFont(medium);
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    heading->addWidget(name);
    heading->addWidget(new LineChip(note));
    heading->addStretch(1);
    column->addLayout(heading);
    auto* body = new QLabel(note.body);
    // A body that contains something like "<b>" is shown as typed and not read as rich text.
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    // Caps the wrapped text at two line heights; what wraps beyond them is cut off.
    body->setMaximumHeight(QFontMetrics(body->font()).lineSpacing() * 2);
    QPalette secondary = body->palette();
    QColor text = secondary.color(QPalette::WindowText);
    text.setAlphaF(float(Style::Ink::systemSecondary));
    secondary.setColor(QPalette::WindowText, text);
    body->setPalette(secondary);
    column->addWidget(body);
    // Lets the mouse through to the row button that holds the summary, so hovering and clicking
    // over the text count as the button's.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QList<ReviewNote> NotesPopover::sorted(QList<ReviewNote> notes) {
    std::stable_sort(notes.begin(), notes.end(), [](const ReviewNote& a, const ReviewNote& b) {
        const int byPath = QString::compare(a.path, b.path, Qt::CaseSensitive);
        return byPath != 0 ? byPath < 0 : a.startLine < b.startLine;
    });
    return notes;
}

// Two orders live side by side here: shown_ is sorted and makes the rows, while the argument keeps
// the given order for the copied prompt.
NotesPopover::NotesPopover(const QList<ReviewNote>& notes, const QString& projectFolder,
                           std::function<void(const ReviewNote&)> reveal, std::function<void()> clear, QWidget* parent)
    : QFrame(parent, Qt::Popup), shown_(sorted(notes)) {
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(4);
    for (const ReviewNote& note : shown_) {
        auto* row = new QPushButton;
        row->setFlat(true);
        row->setObjectName(note.id.toString());
        auto* inside = new QVBoxLayout(row);
        inside->setContentsMargins(0, 0, 0, 0);
        auto* summary = new NoteSummary(note);
        inside->addWidget(summary);
        // A push button takes its size hint from its own text and icon, not from a layout inside
        // it, so without this the summary would be squeezed.
        row->setMinimumHeight(summary->sizeHint().height());
        // The handler owns copies of the callback and the note, so it does not lean on the loop's
        // reference.
        connect(row, &QPushButton::clicked, this, [reveal, note] { reveal(note); });
        rows->addWidget(row);
    }
    rows->addStretch();
    scroll->setWidget(list);
    scroll->setMaximumHeight(maximumListHeight);
    // Must follow the adding of the rows, whose size hints it sums up. Rows of 200 in all ask for
    // at least 200 and need no scrolling; rows of 500 stop at 320 and scroll.
    scroll->setMinimumHeight(std::min(maximumListHeight, list->sizeHint().height()));
    column->addWidget(scroll);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(8, 8, 8, 8);
    auto* copy = new QPushButton(tr("Copy"));
    copy->setObjectName(QStringLiteral("copy"));
    auto* clearButton = new QPushButton(tr("Clear…"));
    clearButton->setObjectName(QStringLiteral("clear"));
    footer->addWidget(copy);
    footer->addStretch();
    footer->addWidget(clearButton);
    column->addLayout(footer);
    // The prompt keeps the notes' own order, not the list's.
    connect(copy, &QPushButton::clicked, this, [notes, projectFolder] {
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(ReviewNote::prompt(notes, projectFolder));
    });
    // The popup removes nothing itself; the callback from showList() closes it and asks for
    // confirmation.
    connect(clearButton, &QPushButton::clicked, this, [clear] { clear(); });
}

DiffNotesBar::DiffNotesBar(QWidget* parent)
    : DiffBar(parent), hintSymbol_(new QLabel),
      hint_(new OneLineLabel(tr("Hover over a line and click + to leave a note for the AI."))),
      listButton_(accessoryButton(QStringLiteral("sparkles"))), sendingPart_(new QWidget),
      sendButton_(accessoryButton(QStringLiteral("paperplane"))), layoutButton_(makeLayoutButton([this] {
          // Asks for the opposite of the layout last applied. The button itself changes only when
          // apply() brings the new layout.
          if (values_.chooseLayout) values_.chooseLayout(flipped(values_.layout));
      })) {
    setFixedHeight(height);
    auto* sending = new QHBoxLayout(sendingPart_);
    sending->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar;
    // An empty range makes the progress bar a busy indicator with no percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(symbolSide * 2, symbolSide / 2);
    sending->addWidget(spinner);
    sending->addWidget(new QLabel(tr("Sending…")));
    sendButton_->setText(tr("Send"));
    sendButton_->setToolTip(tr("Send notes to an agent"));
    sendButton_->setPopupMode(QToolButton::InstantPopup);
    sendButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* menu = new QMenu(sendButton_);
    sendButton_->setMenu(menu);
    // Refilled at every opening, so the targets are asked for afresh, while the notes and their
    // counts are those of the last apply().
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        fillSendMenu(*menu);
    });
    connect(listButton_, &QToolButton::clicked, this, [this] {
        if (popover_)
            popover_->close();
        else
            showList();
    });
    row().addWidget(hintSymbol_);
    row().addWidget(hint_, 1);
    row().addWidget(listButton_);
    // Takes the room only when the hint, which has the stretch, is hidden.
    row().addStretch(0);
    row().addWidget(sendingPart_);
    row().addWidget(sendButton_);
    row().addWidget(layoutButton_);
}

// The argument is moved from at once, so everything below reads values_.
void DiffNotesBar::apply(DiffNotesBarValues values) {
    values_ = std::move(values);
    setTheme(values_.theme);
    const bool hasNotes = !values_.notes.isEmpty();
    showSymbol(*hintSymbol_, QStringLiteral("sparkles"), dimColor());
    paint(*hint_, dimColor());
    hintSymbol_->setVisible(!hasNotes);
    hint_->setVisible(!hasNotes);
    listButton_->setVisible(hasNotes);
    listButton_->setText(tr("AI Notes %1").arg(values_.notes.size()));
    listButton_->setIcon(symbolIcon(QStringLiteral("sparkles"), textColor()));
    paint(*listButton_, textColor());
    for (QLabel* label : sendingPart_->findChildren<QLabel*>()) paint(*label, dimColor());
    // The spinner needs isSending and the send button needs it to be false, so the two never show
    // together.
    sendingPart_->setVisible(hasNotes && values_.isSending);
    // The agents are asked only while the menu can show.
    const bool canSend = hasNotes && !values_.isSending && values_.targets && values_.targets().has_value();
    // canSend tests the targets callback before calling it, because calling an empty std::function
    // throws.
    sendButton_->setVisible(canSend);
    sendButton_->setIcon(symbolIcon(QStringLiteral("paperplane"), textColor()));
    paint(*sendButton_, textColor());
    showLayout(*layoutButton_, values_.layout);
    if (!hasNotes && popover_) popover_->close();
}

// Only adds items: clearing the old ones is the caller's part. Without targets at this moment it
// leaves the menu as it is.
void DiffNotesBar::fillSendMenu(QMenu& menu) const {
    const std::optional<ReviewTargets> targets = values_.targets ? values_.targets() : std::nullopt;
    if (!targets) return;
    // The menu's actions hold copies of the callback and the notes, so they send what was counted
    // when the menu was filled, even if apply() replaces values_ meanwhile.
    const auto send = values_.send;
    const auto sendingAll = [send, notes = values_.projectNotes](const ReviewDestination& destination) {
        if (send) send(notes, destination);
    };
    // For all changes both lists cover the whole project, so one flat menu will do. Otherwise 2
    // notes here and 5 in the project give "This File (2)" and "All Unsent Notes (5)".
    if (values_.isAllChanges) {
        ReviewSendMenu::fill(menu, *targets, sendingAll);
        return;
    }
    QMenu* thisFile = menu.addMenu(tr("This File (%1)").arg(values_.notes.size()));
    ReviewSendMenu::fill(*thisFile, *targets, [send, notes = values_.notes](const ReviewDestination& destination) {
        if (send) send(notes, destination);
    });
    QMenu* all = menu.addMenu(tr("All Unsent Notes (%1)").arg(values_.projectNotes.size()));
    ReviewSendMenu::fill(*all, *targets, sendingAll);
}

void DiffNotesBar::showList() {
    if (values_.notes.isEmpty()) return;
    const QPointer<DiffNotesBar> bar(this);
    popover_ = new NotesPopover(
        values_.notes, values_.projectFolder,
        [bar](const ReviewNote& note) {
            if (!bar) return;
            // Closing deletes the popup later, from the event loop, so this callback and its note
            // stay valid for the line below.
            if (bar->popover_) bar->popover_->close();
            if (bar->values_.reveal) bar->values_.reveal(note);
        },
        [bar] {
            if (!bar) return;
            if (bar->popover_) bar->popover_->close();
            bar->confirmClear();
        },
        this);
    // Closing frees the popup and empties popover_; as a child of the bar it also goes when the
    // bar is destroyed.
    popover_->setAttribute(Qt::WA_DeleteOnClose);
    popover_->adjustSize();
    // A popup is a window of its own and needs global coordinates, here the button's bottom left
    // corner.
    popover_->move(listButton_->mapToGlobal(QPoint(0, listButton_->height())));
    popover_->show();
}

// The count is taken when the question is asked, the clear callback only after the answer, when
// the bar may already be gone.
void DiffNotesBar::confirmClear() {
    ReviewSendMenu::confirmClear(window(), values_.notes.size(), [bar = QPointer(this)] {
        if (bar && bar->values_.clear) bar->values_.clear();
    });
}
