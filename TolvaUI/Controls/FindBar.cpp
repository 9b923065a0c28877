#include "TolvaUI/Controls/FindBar.h"

#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/QuietField.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/ViewEnvironment.h"
#include "TolvaUI/Theme/WindowTheme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace ControlPainting;

namespace {
constexpr int buttonSide = 22;
constexpr double radius = 8;
constexpr double borderOpacity = 0.16;
constexpr double shadowOpacity = 0.18;
constexpr int shadowBlur = 4;
constexpr double matchOpacity = 0.35;
constexpr int yellowIndex = 3;
constexpr double fieldPoints = 13;
}  // namespace

template <typename View>
FindBar::Target FindBar::targetOf(View& view) {
    return {&view, [&view] { return view.document(); }, [&view] { return view.textCursor(); },
            [&view](const QTextCursor& cursor) {
                view.setTextCursor(cursor);
                view.ensureCursorVisible();
            },
            [&view](const QList<QTextEdit::ExtraSelection>& marks) { view.setExtraSelections(marks); }};
}

// A new text, an edit or a text filled in slices, a document put in its place.
FindBar::FindBar(QPlainTextEdit& view) : FindBar(targetOf(view)) {
    connect(&view, &QPlainTextEdit::textChanged, this, &FindBar::scheduleSearch);
}
FindBar::FindBar(QTextEdit& view) : FindBar(targetOf(view)) {
    connect(&view, &QTextEdit::textChanged, this, &FindBar::scheduleSearch);
}

FindBar::FindBar(Target target) : QWidget(target.view), target_(std::move(target)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(shadowBlur + 6, shadowBlur + 5, shadowBlur + 6, shadowBlur + 5);
    layout->setSpacing(Style::Spacing::xxSmall);
    field_ = new QLineEdit(this);
    field_->setFixedHeight(Style::Quiet::fieldHeight);
    field_->setPlaceholderText(tr("Find"));
    field_->setAccessibleName(tr("Find"));
    field_->setTextMargins(Style::Spacing::xSmall, 0, Style::Spacing::xSmall, 0);
    new QuietFieldBackground(*field_);
    field_->setFont(designFont(QApplication::font(), fieldPoints));
    layout->addWidget(field_, 1);
    layout->addSpacing(Style::Spacing::xSmall);
    const auto button = [&](const QString& symbol, const QString& name, void (FindBar::*action)()) {
        auto* made = new QuietIconButton(symbol, buttonSide, this);
        made->setFocusPolicy(Qt::NoFocus);
        made->setToolTip(name);
        made->setAccessibleName(name);
        connect(made, &QAbstractButton::clicked, this, action);
        layout->addWidget(made);
    };
    button(QStringLiteral("chevron.up"), tr("Previous"), &FindBar::findPrevious);
    button(QStringLiteral("chevron.down"), tr("Next"), &FindBar::findNext);
    button(QStringLiteral("xmark"), tr("Done"), &FindBar::close);
    connect(field_, &QLineEdit::textEdited, this, [this] { search(); });
    field_->installEventFilter(this);
    target_.view->installEventFilter(this);
    hide();
}

void FindBar::applyTheme(const CodeTheme& theme) {
    const QColor foreground = qColor(theme.foreground);
    background_ = qColor(theme.background);
    border_ = withOpacity(foreground, borderOpacity);
    currentFill_ = qColor(theme.palette.value(yellowIndex, theme.foreground));
    matchFill_ = withOpacity(currentFill_, matchOpacity);
    // Of the theme's two inks the one that reads on its yellow, light or dark as that is.
    const QColor back = qColor(theme.background);
    const auto distance = [this](const QColor& ink) { return std::abs(ink.lightnessF() - currentFill_.lightnessF()); };
    currentInk_ = distance(back) > distance(foreground) ? back : foreground;
    QPalette colours = field_->palette();
    colours.setColor(QPalette::PlaceholderText, withOpacity(foreground, Style::Ink::paneTertiary));
    field_->setPalette(colours);
    // A view's style sheet reaches the field and would give it its own box and colours: ours
    // is drawn behind it.
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1;"
                                         " selection-background-color: %2; selection-color: %1; }")
                              .arg(foreground.name(QColor::HexArgb), withOpacity(foreground, 0.2).name(QColor::HexArgb)));
    ViewEnvironment::setInk(*this, foreground, InkSurface::pane, theme.isDark);
    if (isVisible()) {
        showFoundSelection();
        mark();
    }
    update();
}

void FindBar::open() {
    const QTextCursor cursor = target_.cursor();
    const QString selected = cursor.selectedText();
    // A selection over more than a line is no search text.
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator) && !selected.contains(QChar::LineSeparator))
        field_->setText(selected);
    origin_ = cursor.selectionStart();
    if (isHidden())
        ownPalette_ = target_.view->testAttribute(Qt::WA_SetPalette) ? std::optional(target_.view->palette()) : std::nullopt;
    place();
    show();
    showFoundSelection();
    raise();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
    search();
}

void FindBar::close() {
    if (isHidden()) return;
    const QTextCursor match = target_.cursor();
    hide();
    matches_.clear();
    current_.reset();
    target_.setMarks({});
    // A view that took its palette from its window does so again.
    setViewPalette(ownPalette_.value_or(QPalette()));
    target_.view->setFocus(Qt::OtherFocusReason);
    // A text browser drops its selection as it takes the focus back: the match stays selected.
    target_.setCursor(match);
}

void FindBar::findNext() {
    if (matches_.isEmpty()) return;
    const int after = target_.cursor().selectionEnd();
    const auto next = std::find_if(matches_.cbegin(), matches_.cend(), [after](const auto& m) { return m.first >= after; });
    select(next == matches_.cend() ? 0 : int(next - matches_.cbegin()));
}

void FindBar::findPrevious() {
    if (matches_.isEmpty()) return;
    const int before = target_.cursor().selectionStart();
    const auto previous = std::find_if(matches_.crbegin(), matches_.crend(), [before](const auto& m) { return m.first < before; });
    select(previous == matches_.crend() ? int(matches_.size()) - 1 : int(matches_.crend() - previous) - 1);
}

void FindBar::search() {
    matches_.clear();
    const QString wanted = field_->text();
    // The raw text has one character for each document position.
    const QString text = target_.document()->toRawText();
    if (!wanted.isEmpty())
        for (qsizetype at = text.indexOf(wanted, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(wanted, at + wanted.size(), Qt::CaseInsensitive))
            matches_.push_back({int(at), int(wanted.size())});
    const auto first = std::find_if(matches_.cbegin(), matches_.cend(), [this](const auto& m) { return m.first >= origin_; });
    if (matches_.isEmpty())
        select(std::nullopt);
    else
        select(first == matches_.cend() ? 0 : int(first - matches_.cbegin()));
}

void FindBar::scheduleSearch() {
    // A burst of changes searches once, after it.
    if (isHidden() || isSearchScheduled_) return;
    isSearchScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        isSearchScheduled_ = false;
        if (isHidden()) return;
        // The place of the current match is kept through the change.
        if (current_) origin_ = matches_.value(*current_).first;
        search();
    });
}

void FindBar::select(std::optional<int> index) {
    current_ = index;
    if (index) {
        const auto [start, length] = matches_[*index];
        QTextCursor cursor(target_.document());
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        target_.setCursor(cursor);
    }
    mark();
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

void FindBar::mark() {
    QList<QTextEdit::ExtraSelection> marks;
    QTextDocument* document = target_.document();
    for (qsizetype index = 0; index < matches_.size(); ++index) {
        const auto [start, length] = matches_[index];
        QTextEdit::ExtraSelection mark{QTextCursor(document), {}};
        mark.cursor.setPosition(start);
        mark.cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        mark.format.setBackground(matchFill_);
        marks.push_back(mark);
    }
    target_.setMarks(marks);
}

void FindBar::place() {
    const QRect area = target_.view->viewport()->geometry();
    const int wide = std::min(widest, area.width() - 2 * inset) + 2 * shadowBlur;
    const int high = sizeHint().height();
    setGeometry(area.right() + 1 - inset - wide + shadowBlur, area.top() + inset - shadowBlur, wide, high);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (watched == target_.view) {
        if (type == QEvent::Resize && isVisible()) place();
        // The owner's new colours are kept for when the bar closes.
        if (type == QEvent::PaletteChange && isVisible() && !isSettingPalette_) {
            ownPalette_ = target_.view->palette();
            showFoundSelection();
        }
        if ((type == QEvent::ShortcutOverride || type == QEvent::KeyPress) &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Find)) {
            // Ours before any shortcut of the window's.
            event->accept();
            if (type == QEvent::KeyPress) open();
            return true;
        }
        return false;
    }
    if (watched == field_ && (type == QEvent::ShortcutOverride || type == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const bool isEscape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
        if (!isReturn && !isEscape && !key->matches(QKeySequence::Find)) return false;
        event->accept();
        if (type == QEvent::ShortcutOverride) return true;
        if (isEscape)
            close();
        else if (!isReturn)
            field_->selectAll();
        else if (key->modifiers().testFlag(Qt::ShiftModifier))
            findPrevious();
        else
            findNext();
        return true;
    }
    return false;
}

void FindBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(shadowBlur, shadowBlur, -shadowBlur, -shadowBlur);
    softShadow(painter, card, radius, withOpacity(Qt::black, shadowOpacity), shadowBlur);
    fillRounded(painter, card, radius, background_);
    painter.setPen(QPen(border_, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}
