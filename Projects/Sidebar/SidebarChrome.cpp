/*
 * Builds the top of the sidebar and turns its clicks and keys into signals, stored settings and
 * calls to openSettings. The header holds the search state: toggleSearch flips it, shows or hides
 * the field and empties it on closing, while text changes leave as queryChanged. The arrange menu
 * is refilled from the stored settings before it pops up, and a choice is stored before
 * arrangementChanged goes out, so a listener that reads the settings finds the new value. The
 * navigation rows paint themselves and repaint when the pointer enters or leaves.
 */
#include "Projects/Sidebar/SidebarChrome.h"

#include "Platform/Desktop/KeyEquivalents.h"
#include "Platform/UserDefaults.h"
#include "Projects/Artwork/ProjectRow.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/QuietField.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Style.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

using ControlPainting::designFont;
using ControlPainting::withOpacity;

namespace {

constexpr int fieldPadding = 8;
constexpr int fieldSymbol = 11;
constexpr int fieldSpacing = 4;
constexpr int rowHeight = 26;

}  // namespace

SidebarSearchField::SidebarSearchField(QWidget* parent)
    : QLineEdit(parent), clear_(new FieldClearButton(fieldSymbol, this)) {
    new QuietFieldBackground(*this);
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFixedHeight(Style::Quiet::fieldHeight);
    setFont(designFont(font(), 13));
    setPlaceholderText(QStringLiteral("Search projects and agents"));
    // Keeps the text off the two symbols: 8 + 11 + 4 = 23 pixels on the right and 2 fewer, 21, on
    // the left.
    setTextMargins(fieldPadding + fieldSymbol + fieldSpacing - 2, 0, fieldPadding + fieldSymbol + fieldSpacing, 0);
    auto* magnifier = new SymbolView(QStringLiteral("magnifyingglass"), fieldSymbol, this);
    magnifier->setColor(ViewEnvironment::ink(*this, InkLevel::tertiary));
    // The height is fixed and the left edge never moves, so placing the magnifier once is enough;
    // the clear button hangs on the right edge and is placed in resizeEvent.
    magnifier->move(fieldPadding, (Style::Quiet::fieldHeight - fieldSymbol) / 2);
    // The field starts empty and textChanged reports only changes, so the button has to be hidden
    // by hand at first.
    clear_->hide();
    connect(this, &QLineEdit::textChanged, clear_,
            [this](const QString& text) { clear_->setVisible(!text.isEmpty()); });
    // Clearing goes through setText, whose textChanged then hides the button and carries the empty
    // query to the header.
    connect(clear_, &QAbstractButton::clicked, this, [this] { setText({}); });
}

void SidebarSearchField::keyPressEvent(QKeyEvent* event) {
    // Escape stops here instead of reaching QLineEdit; the header answers cancelled by toggling
    // the search.
    if (event->key() == Qt::Key_Escape) {
        emit cancelled();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SidebarSearchField::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    // Measured from the right edge: in a field 200 pixels wide the button sits at x = 200 - 8 - 11
    // = 181.
    clear_->move(width() - fieldPadding - fieldSymbol, (height() - fieldSymbol) / 2);
}

SidebarHeader::SidebarHeader(Platform::UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), defaults_(defaults), field_(new SidebarSearchField(this)), arrangeMenu_(new QMenu(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 4, 10, 12);
    column->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(6, 0, 0, 0);
    top->setSpacing(12);
    auto* name = new QLabel(QStringLiteral("Tolva"), this);
    name->setFont(designFont(font(), 16, QFont::DemiBold));
    name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    top->addWidget(name);
    top->addStretch(1);
    QuietIconButton* mobile = button(QStringLiteral("iphone"), QStringLiteral("Mobile"));
    connect(mobile, &QAbstractButton::clicked, this, [this] {
        // The pane is stored first because openSettings opens the window on whichever pane this
        // default names.
        defaults_.setValue(settingsPaneKey(), QStringLiteral("phone"));
        // openSettings is empty until someone assigns it, and calling an empty std::function
        // throws.
        if (openSettings) openSettings();
    });
    top->addWidget(mobile);
    QuietIconButton* arrange = button(QStringLiteral("line.3.horizontal.decrease"), QStringLiteral("Arrange"));
    connect(arrange, &QAbstractButton::clicked, this, [this, arrange] {
        // Refilled on each click, so the check marks also follow settings that were changed
        // somewhere other than this menu.
        refreshArrangeMenu();
        arrangeMenu_->popup(arrange->mapToGlobal(QPoint(0, arrange->height())));
    });
    top->addWidget(arrange);
    QuietIconButton* add = button(QStringLiteral("plus"), QStringLiteral("New…"));
    connect(add, &QAbstractButton::clicked, this, &SidebarHeader::newRequested);
    top->addWidget(add);
    column->addLayout(top);

    auto* rows = new QVBoxLayout;
    rows->setSpacing(1);
    auto* search = new SidebarNavRow(QStringLiteral("Search"), QStringLiteral("magnifyingglass"),
                                     Platform::KeyEquivalents::hint(QStringLiteral("⌘J")), this);
    connect(search, &QAbstractButton::clicked, this, &SidebarHeader::toggleSearch);
    rows->addWidget(search);
    // Nothing offers automations yet: the row is shown and does nothing.
    rows->addWidget(new SidebarNavRow(QStringLiteral("Automations"), QStringLiteral("bolt"), std::nullopt, this));
    auto* settings = new SidebarNavRow(QStringLiteral("Settings"), QStringLiteral("gearshape"), std::nullopt, this);
    connect(settings, &QAbstractButton::clicked, this, [this] {
        if (openSettings) openSettings();
    });
    rows->addWidget(settings);
    column->addLayout(rows);

    // Matches isSearching_, which starts false; toggleSearch keeps the two in step from here on.
    field_->hide();
    column->addWidget(field_);
    // textChanged, unlike textEdited, also fires for setText and clear, so setQuery and closing
    // the search reach queryChanged too.
    connect(field_, &QLineEdit::textChanged, this, &SidebarHeader::queryChanged);
    connect(field_, &QLineEdit::returnPressed, this, &SidebarHeader::submitted);
    connect(field_, &SidebarSearchField::cancelled, this, &SidebarHeader::toggleSearch);
    refreshArrangeMenu();
}

QuietIconButton* SidebarHeader::button(const QString& symbol, const QString& tooltip) {
    auto* made = new QuietIconButton(symbol, 20, this);
    made->setToolTip(tooltip);
    made->setAccessibleName(tooltip);
    return made;
}

QString SidebarHeader::query() const { return field_->text(); }

// Changes the text without opening the field, and queryChanged follows only if the text differs
// from the old one.
void SidebarHeader::setQuery(const QString& query) { field_->setText(query); }

void SidebarHeader::toggleSearch() {
    // The state and the field's visibility change before heightChanged, so a listener that
    // measures the header or asks isSearching() gets the new answer. When closing, the text is
    // cleared last: during heightChanged query() still returns the old search, and an empty
    // queryChanged follows if there was any text.
    isSearching_ = !isSearching_;
    field_->setVisible(isSearching_);
    emit heightChanged();
    if (isSearching_)
        field_->setFocus(Qt::OtherFocusReason);
    else
        field_->clear();
}

void SidebarHeader::requestSearch() {
    if (isSearching_)
        field_->setFocus(Qt::OtherFocusReason);
    else
        toggleSearch();
}

void SidebarHeader::refreshArrangeMenu() {
    arrangeMenu_->clear();
    const SidebarArrangement stored = SidebarArrangement::stored(defaults_, {});
    // Serves both settings: the type of the choices decides which text() overload yields the
    // stored word. That word is fixed when the menu is filled, so the lambda needs neither the
    // enum nor the choices later.
    const auto picker = [&](const QString& title, const QString& key, const auto& choices, auto selected) {
        arrangeMenu_->addSection(title);
        // An action group is exclusive by default, so checking one choice unchecks the others
        // under the same title.
        auto* group = new QActionGroup(arrangeMenu_);
        for (const auto& [label, value] : choices) {
            QAction* action = arrangeMenu_->addAction(label);
            action->setCheckable(true);
            action->setChecked(value == selected);
            group->addAction(action);
            // triggered also fires when the checked choice is picked again, so arrangementChanged
            // does not prove that the value differs.
            connect(action, &QAction::triggered, this, [this, key, raw = text(value)] {
                defaults_.setValue(key, raw);
                emit arrangementChanged();
            });
        }
    };
    // The key must be the one SidebarArrangement::stored reads; under another key the choice would
    // be saved without any effect.
    picker(QStringLiteral("Group By"), QStringLiteral("sidebarGrouping"),
           std::array{std::pair{QStringLiteral("Project"), SidebarGrouping::project},
                      std::pair{QStringLiteral("Status"), SidebarGrouping::status},
                      std::pair{QStringLiteral("None"), SidebarGrouping::none}},
           stored.grouping);
    picker(QStringLiteral("Sort Agents By"), QStringLiteral("sidebarSorting"),
           std::array{std::pair{QStringLiteral("Date Created"), SidebarSorting::created},
                      std::pair{QStringLiteral("Recent Activity"), SidebarSorting::recent},
                      std::pair{QStringLiteral("Name"), SidebarSorting::name}},
           stored.sorting);
}

SidebarNavRow::SidebarNavRow(QString title, QString symbol, std::optional<QString> shortcut, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), shortcut_(std::move(shortcut)) {
    setText(title);
    // A click on a row leaves the keyboard focus where it is, and Tab skips the rows.
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SidebarNavRow::sizeHint() const { return {160, rowHeight}; }

void SidebarNavRow::enterEvent(QEnterEvent* event) {
    isHovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SidebarNavRow::leaveEvent(QEvent* event) {
    isHovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SidebarNavRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Ink ink = ViewEnvironment::ink(*this);
    if (isHovering_) ControlPainting::fillRounded(painter, rect(), 7, withOpacity(ink.primary, 0.07));
    // Centers the 13-pixel symbol in a 16-pixel column that starts at 6: (16 - 13) / 2 = 1.5
    // across, and (26 - 13) / 2 = 6.5 down. The title starts 7 pixels after that column, at 6 + 16
    // + 7 = 29, so titles line up from row to row.
    const QRectF glyph(6 + 1.5, (height() - 13) / 2.0, 13, 13);
    ControlPainting::drawSymbol(painter, symbol_, glyph, ink.secondary, devicePixelRatioF());
    const qreal textLeft = 6 + 16 + 7;
    painter.setPen(ink.secondary);
    painter.setFont(designFont(font(), 13));
    painter.drawText(QRectF(textLeft, 0, width() - textLeft - 6, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (shortcut_) {
        painter.setPen(ink.tertiary);
        painter.setFont(designFont(font(), 11));
        painter.drawText(QRectF(0, 0, width() - 6, height()), Qt::AlignRight | Qt::AlignVCenter, *shortcut_);
    }
}
