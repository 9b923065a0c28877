/*
 * Draws the settings sidebar's search field and its list of panes, and filters that list by a
 * query. The field and the list are not tied together here: the field emits queryChanged, and the
 * list takes a query through setQuery, which rebuilds its rows. A click calls the `select_`
 * callback and stores no selection; setSelected stores the pane and checks its row. Rows other
 * than the account's live only until the next rebuild.
 */
#include "Preferences/SettingsSidebar.h"

#include "Platform/Desktop/SymbolImage.h"
#include "Preferences/SettingsSearch.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/EmptyState.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Controls/QuietField.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr qreal iconRadius = 6;
constexpr double symbolPointSize = 12;
constexpr int rowHeight = 28;
constexpr int rowPadding = 6;
constexpr int iconGap = 8;
constexpr qreal rowRadius = 6;
constexpr double selectedFill = 0.12;
constexpr double hoverFill = 0.06;
constexpr int groupGap = 10;
constexpr int searchSymbolSide = 12;

}  // namespace

SettingsIcon::SettingsIcon(QString symbol, QColor color, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), color_(std::move(color)) {
    setFixedSize(side, side);
    setAccessibleName(QString());
}

void SettingsIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // In the 22 point square the tile spans 0.5 to 21.5 across and 0.5 to 21 down. The extra half
    // point below is room for the shadow, which ends at 21.5.
    const QRectF tile = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1);
    QPainterPath shape;
    shape.addRoundedRect(tile, iconRadius, iconRadius);
    // The system's gradient of one colour: a little lighter at the top, a little darker below.
    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    fill.setColorAt(0, color_.lighter(115));
    fill.setColorAt(1, color_.darker(110));
    // The shadow is the same shape half a point lower, so it has to come before the fill, which
    // covers all of it but the lower edge.
    painter.fillPath(shape.translated(0, 0.5), QColor(0, 0, 0, int(0.22 * 255)));
    painter.fillPath(shape, fill);
    // The light rim fades out at half the height; a gradient keeps its last colour beyond its end,
    // so the lower half gets no rim.
    QLinearGradient rim(tile.topLeft(), QPointF(tile.left(), tile.center().y()));
    rim.setColorAt(0, QColor(255, 255, 255, int(0.35 * 255)));
    rim.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setPen(QPen(QBrush(rim), 0.75));
    painter.drawPath(shape);
    const qreal glyph = symbolPointSize * 1.1;
    const QRectF symbolRect(tile.center().x() - glyph / 2, tile.center().y() - glyph / 2, glyph, glyph);
    ControlPainting::drawSymbol(painter, symbol_, symbolRect, Qt::white, devicePixelRatioF());
}

SettingsPaneLabel::SettingsPaneLabel(SettingsPane pane, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(iconGap);
    layout->addWidget(new SettingsIcon(SettingsPanes::symbol(pane), SettingsPanes::color(pane)));
    auto* title = new InkLabel(SettingsPanes::title(pane), InkLevel::primary, 13, QFont::Normal, this);
    title->setWordWrap(false);
    layout->addWidget(title, 1);
    // Lets the mouse through to the row beneath, which does the hovering and clicking.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The layout makes `content` a child of the row, so deleting the row deletes it too. Being
// checkable, the button flips its own check on a click; setSelected is what brings the rows back
// in line with the chosen pane.
SettingsSidebarRow::SettingsSidebarRow(QWidget* content, SettingsPane pane, QWidget* parent)
    : HoverTracked<QAbstractButton>(parent), content_(content), pane_(pane) {
    setCheckable(true);
    setAccessibleName(SettingsPanes::title(pane));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(rowPadding, 2, rowPadding, 2);
    layout->addWidget(content);
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    setMinimumHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsSidebarRow::paintEvent(QPaintEvent*) {
    // A plain row paints nothing of its own. When a row is both checked and hovered, the selected
    // fill wins.
    if (!isChecked() && !isHovering()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = ViewEnvironment::ink(*this, InkLevel::primary);
    ControlPainting::fillRounded(painter, QRectF(rect()), rowRadius,
                                 ControlPainting::withOpacity(ink, isChecked() ? selectedFill : hoverFill));
}

SettingsSearchField::SettingsSearchField(QWidget* parent)
    : QWidget(parent), field_(new QLineEdit), clear_(new QToolButton) {
    setFixedHeight(height);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(4);
    auto* glass = new QLabel;
    glass->setPixmap(QPixmap::fromImage(Platform::SymbolImage::render(
        QStringLiteral("magnifyingglass"), QSize(searchSymbolSide, searchSymbolSide) * devicePixelRatioF(),
        palette().color(QPalette::PlaceholderText))));
    layout->addWidget(glass);
    field_->setPlaceholderText(tr("Search Settings"));
    field_->setFrame(false);
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // The filter sees key presses before the line edit does.
    field_->installEventFilter(this);
    layout->addWidget(field_, 1);
    clear_->setAutoRaise(true);
    clear_->setToolTip(tr("Clear"));
    clear_->setAccessibleName(tr("Clear"));
    clear_->setIcon(QIcon(QPixmap::fromImage(Platform::SymbolImage::render(
        QStringLiteral("xmark.circle.fill"), QSize(searchSymbolSide, searchSymbolSide) * devicePixelRatioF(),
        palette().color(QPalette::PlaceholderText)))));
    clear_->setVisible(false);
    layout->addWidget(clear_);
    new QuietFieldBackground(*this);
    // Clearing goes through textChanged like typing, so the one handler below hides the button and
    // reports the empty query.
    connect(clear_, &QToolButton::clicked, field_, &QLineEdit::clear);
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        clear_->setVisible(!text.isEmpty());
        emit queryChanged(text);
    });
}

// Takes the key only while there is text to clear. On an empty field it passes on, so Escape can
// still do what it does elsewhere in the window. Qt's ControlModifier is the Command key on macOS,
// so the second shortcut is ⌘. there and Ctrl+. on other systems.
bool SettingsSearchField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool exits = key->key() == Qt::Key_Escape ||
                           (key->key() == Qt::Key_Period && key->modifiers().testFlag(Qt::ControlModifier));
        if (exits && !field_->text().isEmpty()) {
            field_->clear();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The account row wraps a widget handed in by the caller, so it is made once, connected once and
// kept through every rebuild.
SettingsPaneList::SettingsPaneList(QWidget* accountRow, std::function<void(SettingsPane)> select, QWidget* parent)
    : QWidget(parent), select_(std::move(select)),
      accountRow_(new SettingsSidebarRow(accountRow, SettingsPane::account, this)), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(10, 4, 10, 4);
    layout_->setSpacing(1);
    connect(accountRow_, &QAbstractButton::clicked, this, [this] { select_(SettingsPane::account); });
    rebuild();
}

// An unchanged query keeps the rows. Any other deletes them, so pointers taken from rows() must
// not be held across this call.
void SettingsPaneList::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    rebuild();
}

// Remembers the pane even when the query hides its row, so the mark returns with the row.
// setChecked emits no clicked, so `select_` isn't called back.
void SettingsPaneList::setSelected(SettingsPane pane) {
    selected_ = pane;
    for (SettingsSidebarRow* shown : rows_) shown->setChecked(shown->pane() == pane);
}

SettingsSidebarRow* SettingsPaneList::row(SettingsPane pane) {
    if (pane == SettingsPane::account) return accountRow_;
    auto* made = new SettingsSidebarRow(new SettingsPaneLabel(pane), pane, this);
    connect(made, &QAbstractButton::clicked, this, [this, pane] { select_(pane); });
    return made;
}

// Clears the old rows, then lays out the new ones. The account row is only hidden, since it is
// used again. Deleting a layout item leaves its widget alive, which is why the widgets are dealt
// with separately first.
void SettingsPaneList::rebuild() {
    accountRow_->hide();
    for (SettingsSidebarRow* shown : rows_)
        if (shown != accountRow_) delete shown;
    rows_.clear();
    delete noResults_;
    noResults_ = nullptr;
    while (QLayoutItem* item = layout_->takeAt(0)) delete item;

    QList<QList<SettingsPane>> groups;
    // An empty query gives four groups of 1, 2, 3 and 2 rows with three gaps between them. Matches
    // form one group without gaps, and no match leaves `groups` empty. A query of spaces isn't
    // empty, so it goes to the search.
    if (query_.isEmpty()) {
        using enum SettingsPane;
        groups = {{account}, {general, appearance}, {terminal, agents, projects}, {machines, phone}};
    } else if (const QList<SettingsPane> found = SettingsSearch::matchingPanes(query_); !found.isEmpty()) {
        groups = {found};
    }
    for (const QList<SettingsPane>& group : groups) {
        if (!rows_.isEmpty()) layout_->addSpacing(groupGap);
        for (SettingsPane pane : group) {
            SettingsSidebarRow* shown = row(pane);
            // Needed for the account row: it was hidden explicitly above, and adding it to a
            // layout doesn't undo that.
            shown->show();
            layout_->addWidget(shown);
            rows_ << shown;
        }
    }
    groupCount_ = int(groups.size());
    if (groups.isEmpty()) {
        noResults_ = EmptyState::noResults(query_, this);
        layout_->addWidget(noResults_, 1);
    } else {
        layout_->addStretch(1);
    }
    // New rows start unchecked, so the stored selection is applied again.
    setSelected(selected_);
}
