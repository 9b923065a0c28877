/*
 * Shows completions as a scrolling column of rows and marks the selected one. setSuggestions
 * matches the new completions against the present rows, reuses, makes or deletes rows and sets the
 * list's height; setSelected moves the highlight and scrolls. The selection is held as an index in
 * the list and passed on to the rows by mark(), which therefore has to run after either the rows
 * or the index change. A click travels from the row through a lambda to choose_.
 */
#include "TolvaUI/Composer/ChatSuggestionList.h"

#include "TolvaUI/Composer/ComposerStyle.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Fonts/MonoFont.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace List = ComposerStyle::Suggestions;
using ControlPainting::withOpacity;

namespace {

// Used both for measuring and for drawing the path, so the cut made in shownPath fits what is
// painted.
QFont pathFont() { return MonoFont::font(Style::typePoints(List::pathSize), QFont::Normal); }

}  // namespace

ChatSuggestionRow::ChatSuggestionRow(ChatCompletion completion, QWidget* parent)
    : QAbstractButton(parent), completion_(std::move(completion)) {
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(List::rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ChatSuggestionRow::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

QString ChatSuggestionRow::symbol() const {
    if (completion_.kind != ChatCompletion::Kind::file) return {};
    return completion_.isFolder() ? QStringLiteral("folder") : QStringLiteral("doc");
}

// The row less its side padding; for a file the left edge also moves past the symbol and its gap,
// while the right edge stays.
QRect ChatSuggestionRow::textRect() const {
    QRect room = rect().adjusted(List::horizontalPadding, 0, -List::horizontalPadding, 0);
    if (completion_.kind == ChatCompletion::Kind::file) room.setLeft(room.left() + List::symbolWidth + List::spacing);
    return room;
}

QString ChatSuggestionRow::shownPath() const {
    // The end of a path names the file: cut at the start.
    return QFontMetrics(pathFont()).elidedText(completion_.text, Qt::ElideLeft, textRect().width());
}

// The 0 leaves the width to the layout, so a long path is cut and does not widen the list.
QSize ChatSuggestionRow::sizeHint() const { return {0, List::rowHeight}; }

void ChatSuggestionRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected_)
        ControlPainting::fillRounded(painter, rect(), List::rowRadius,
                                     withOpacity(InterfaceStyle::platformAccentColor(), List::selectedFill));
    const Ink ink = ViewEnvironment::ink(*this);
    const QRect text = textRect();
    if (completion_.kind == ChatCompletion::Kind::file) {
        const QRectF symbolFrame(List::horizontalPadding, 0, List::symbolWidth, height());
        const QRectF glyph(symbolFrame.center() - QPointF(List::symbolSize / 2, List::symbolSize / 2),
                           QSizeF(List::symbolSize, List::symbolSize));
        ControlPainting::drawSymbol(painter, symbol(), glyph, ink.secondary, devicePixelRatioF());
        painter.setFont(pathFont());
        painter.setPen(ink.primary);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shownPath());
        return;
    }
    QFont name = font();
    name.setWeight(QFont::Medium);
    painter.setFont(name);
    painter.setPen(ink.primary);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, completion_.text);
    if (!completion_.detail) return;
    // The detail starts where the name ends, so the name has to be measured in the medium weight
    // it was drawn in; what is left of the row is the width the detail is cut to.
    const int nameWidth = QFontMetrics(name).horizontalAdvance(completion_.text);
    const QRect detail = text.adjusted(nameWidth + List::spacing, 0, 0, 0);
    painter.setFont(font());
    painter.setPen(ink.secondary);
    painter.drawText(detail, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font()).elidedText(*completion_.detail, Qt::ElideRight, detail.width()));
}

ChatSuggestionList::ChatSuggestionList(std::vector<ChatCompletion> suggestions, int selected,
                                       std::function<void(const ChatCompletion&)> choose, QWidget* parent)
    : QWidget(parent), choose_(std::move(choose)), scroll_(new QScrollArea(this)), selected_(selected) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(List::inset, List::inset, List::inset, List::inset);
    column_->setSpacing(0);
    // The stretch stays last: setSuggestions inserts the rows at indices from 0 up, ahead of it.
    column_->addStretch();
    scroll_->setWidget(content);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    // Comes last since it inserts into column_ and marks the row at selected_, which the
    // initialiser list has already set.
    setSuggestions(std::move(suggestions));
}

// No rows still leave the inset above and below; past the maximum the height stays put and the
// rows scroll.
int ChatSuggestionList::heightFor(std::size_t count) {
    return std::min(int(count) * List::rowHeight + 2 * List::inset, List::maximumHeight);
}

void ChatSuggestionList::setSuggestions(std::vector<ChatCompletion> suggestions) {
    std::vector<ChatSuggestionRow*> rows;
    for (ChatCompletion& completion : suggestions) {
        // A reused row is taken out of rows_ by leaving null in its place, so two equal
        // completions can't claim the same row, and the null check skips the places already taken.
        // From rows A, B and completions B, C: B moves over, C is made, A stays behind in rows_.
        const auto kept = std::find_if(rows_.begin(), rows_.end(),
                                       [&](ChatSuggestionRow* row) { return row && row->completion() == completion; });
        if (kept != rows_.end()) {
            rows.push_back(std::exchange(*kept, nullptr));
            continue;
        }
        auto* row = new ChatSuggestionRow(std::move(completion));
        connect(row, &QAbstractButton::clicked, this, [this, row] {
            if (choose_) choose_(row->completion());
        });
        rows.push_back(row);
    }
    // What is left was not claimed; deleting the null places does nothing.
    for (ChatSuggestionRow* gone : rows_) delete gone;
    rows_ = std::move(rows);
    // In the new order, above the stretch that keeps them at the top.
    for (std::size_t i = 0; i < rows_.size(); ++i) column_->insertWidget(int(i), rows_[i]);
    setMaximumHeight(heightFor(rows_.size()));
    // The index is unchanged but may now fall on another row.
    mark();
    updateGeometry();
}

void ChatSuggestionList::setSelected(int selected) {
    if (selected == selected_) return;
    selected_ = selected;
    mark();
    // An index such as -1 has cleared the marks already and leaves nothing to scroll to.
    if (selected_ < 0 || std::size_t(selected_) >= rows_.size()) return;
    // Laid out first, so the row's place is known.
    scroll_->widget()->layout()->activate();
    scroll_->ensureWidgetVisible(rows_[std::size_t(selected_)], 0, 0);
}

void ChatSuggestionList::mark() {
    for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i]->setSelected(int(i) == selected_);
}

QSize ChatSuggestionList::sizeHint() const { return {QWidget::sizeHint().width(), heightFor(rows_.size())}; }

bool ChatSuggestionList::event(QEvent* event) {
    if (event->type() == ViewEnvironment::changeEvent()) update();
    return QWidget::event(event);
}

void ChatSuggestionList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto theme = ViewEnvironment::windowTheme(*this);
    // Without a theme, the system's own window colour; there is no blur behind it.
    const QColor fill = theme ? theme->background : palette().color(QPalette::Window);
    // Half a pixel in, so that the 1 wide border falls on whole pixels and isn't cut off at the
    // widget's edge.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, List::radius, List::radius);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(withOpacity(ViewEnvironment::ink(*this, InkLevel::primary), List::borderOpacity), 1));
    painter.drawPath(shape);
}
