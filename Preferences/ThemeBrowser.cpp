/*
 * Shows a dialog that lists terminal themes in a dark and a light section, narrows them by a
 * search, and tells the appearance model at once which one was clicked. The one path for data is
 * refresh(): it takes the model's themes and the search text, filters them, rebuilds the rows and
 * picks the waiting, empty or list page. The delegate paints those rows from the list model, and
 * the pinned header paints through that same delegate. Rebuilding the rows invalidates the
 * header's index, so place() has to follow setThemes().
 */
#include "Preferences/ThemeBrowser.h"

#include "Preferences/AppearanceModel.h"
#include "Preferences/ThemeTiles.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int rowHeight = 40;
// Shared by the delegate's size hint and the pinned header's geometry. Both must agree, or the
// push by the next header would start too early or too late.
constexpr int headerHeight = 26;
constexpr QSizeF tileSize{48, 32};
constexpr int checkSide = 14;

// Case and accents set aside, as a localized containment test does.
QString folded(const QString& text) {
    // Decomposing first splits an accented letter into its base and a combining mark, so dropping
    // the marks turns “Café” into “cafe” once the case is folded.
    QString plain;
    for (const QChar c : text.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing) plain += c;
    return plain.toCaseFolded();
}

QString trimmedBlanks(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    return text.mid(start, end - start);
}

}  // namespace

ThemeListModel::ThemeListModel(QObject* parent) : QAbstractListModel(parent) {}

std::optional<QList<TerminalTheme>> ThemeListModel::filtered(const std::optional<QList<TerminalTheme>>& themes,
                                                             const QString& search) {
    // Themes not loaded stay apart from an empty result: nullopt passes through so that refresh()
    // can tell waiting from no match.
    if (!themes) return std::nullopt;
    const QString wanted = folded(trimmedBlanks(search));
    // A search of spaces and tabs alone is trimmed to nothing and counts as no search.
    if (wanted.isEmpty()) return themes;
    QList<TerminalTheme> found;
    for (const TerminalTheme& theme : *themes)
        if (folded(theme.name).contains(wanted)) found << theme;
    return found;
}

void ThemeListModel::setThemes(const std::optional<QList<TerminalTheme>>& themes, const QString& selectedName) {
    beginResetModel();
    rows_.clear();
    loaded_ = themes.has_value();
    selected_ = selectedName;
    if (themes) {
        // One pass per section, dark first, keeping the given order inside each. The header is
        // added at the first theme that belongs, so a section without themes gets none. A light, B
        // dark, C light becomes: dark header, B, light header, A, C.
        for (const bool dark : {true, false}) {
            bool headed = false;
            for (const TerminalTheme& theme : *themes) {
                if (theme.isDark() != dark) continue;
                if (!headed) {
                    rows_ << Row{dark ? tr("Dark Themes") : tr("Light Themes"), {}};
                    headed = true;
                }
                rows_ << Row{std::nullopt, theme};
            }
        }
    }
    endResetModel();
}

int ThemeListModel::rowOf(const QString& name) const {
    // A header row carries a default theme, so the header is ruled out before the names are
    // compared.
    for (qsizetype row = 0; row < rows_.size(); ++row)
        if (!rows_[row].header && rows_[row].theme.name == name) return int(row);
    return -1;
}

// The pointer reaches into rows_ and holds only until the next setThemes().
const TerminalTheme* ThemeListModel::theme(int row) const {
    if (row < 0 || row >= rows_.size() || rows_[row].header) return nullptr;
    return &rows_[row].theme;
}

int ThemeListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant ThemeListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const Row& row = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return row.header ? *row.header : row.theme.name;
    case Qt::AccessibleDescriptionRole:
        // The checkmark's label: the chosen row says it is selected.
        return !row.header && row.theme.name == selected_ ? tr("Selected") : QString();
    case isHeaderRole: return row.header.has_value();
    case isSelectedRole: return !row.header && row.theme.name == selected_;
    // Invalid for a header, which is how the browser's click handler knows to ignore one.
    case themeRole: return row.header ? QVariant() : QVariant::fromValue(row.theme.name);
    default: return {};
    }
}

Qt::ItemFlags ThemeListModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || rows_[index.row()].header) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QSize ThemeRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    Q_UNUSED(option);
    // As wide as the list: no sideways scrolling.
    return {1, index.data(ThemeListModel::isHeaderRole).toBool() ? headerHeight : rowHeight};
}

void ThemeRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    const QWidget* view = option.widget;
    const QColor ink = view ? ViewEnvironment::ink(*view, InkLevel::primary) : option.palette.color(QPalette::Text);
    if (index.data(ThemeListModel::isHeaderRole).toBool()) {
        // An opaque ground is needed because the pinned header paints through here too, with rows
        // scrolling beneath it.
        painter->fillRect(rect, option.palette.color(QPalette::Window));
        QFont headline = option.font;
        headline.setBold(true);
        painter->setFont(headline);
        painter->setPen(ink);
        painter->drawText(rect.adjusted(8, 4, -8, -4), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
        painter->restore();
        return;
    }
    const bool selected = index.data(ThemeListModel::isSelectedRole).toBool();
    if (selected)
        ControlPainting::fillRounded(*painter, QRectF(rect).adjusted(0, 1, 0, -1), 6,
                                     ControlPainting::withOpacity(ink, 0.1));
    const auto* model = qobject_cast<const ThemeListModel*>(index.model());
    const TerminalTheme* theme = model ? model->theme(index.row()) : nullptr;
    if (!theme) {
        painter->restore();
        return;
    }
    const QRectF tile(rect.left() + 8, rect.center().y() - tileSize.height() / 2 + 0.5, tileSize.width(),
                      tileSize.height());
    ThemeTile::paint(*painter, tile, *theme, false, InterfaceStyle::shared().accentColor());
    painter->setPen(ink);
    painter->setFont(option.font);
    // Room for the checkmark is kept whether or not the row is chosen, so a name is cut at the
    // same place in both cases. In a row 388 wide starting at 0, the text runs from 64 to 358 and
    // the checkmark starts at 365.
    const QRectF text(tile.right() + 8, rect.top(), rect.width() - tile.width() - 24 - checkSide - 8, rect.height());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(theme->name, Qt::ElideRight, int(text.width())));
    if (selected)
        ControlPainting::drawSymbol(
            *painter, QStringLiteral("checkmark"),
            QRectF(rect.right() - 8 - checkSide, rect.center().y() - checkSide / 2.0, checkSide, checkSide),
            InterfaceStyle::shared().accentColor(), view ? view->devicePixelRatioF() : 1);
    painter->restore();
}

PinnedSectionHeader::PinnedSectionHeader(QListView& list) : QWidget(list.viewport()), list_(list) {
    // Being a child of the viewport, the header lies over the rows; letting the mouse through
    // keeps clicks going to the row underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(list.verticalScrollBar(), &QScrollBar::valueChanged, this, &PinnedSectionHeader::place);
    hide();
}

QString PinnedSectionHeader::title() const { return isVisible() ? header_.data().toString() : QString(); }

// Finds the section from the first visible row: upwards, that row included, for its header, and
// downwards for the next one. Hides itself when the list has no row at the top.
void PinnedSectionHeader::place() {
    const QAbstractItemModel* rows = list_.model();
    const QModelIndex top = list_.indexAt(QPoint(1, 0));
    header_ = QPersistentModelIndex();
    if (!rows || !top.isValid()) {
        hide();
        return;
    }
    int next = -1;
    for (int row = top.row(); row >= 0; --row)
        if (rows->index(row, 0).data(ThemeListModel::isHeaderRole).toBool()) {
            header_ = rows->index(row, 0);
            break;
        }
    for (int row = top.row() + 1; row < rows->rowCount(); ++row)
        if (rows->index(row, 0).data(ThemeListModel::isHeaderRole).toBool()) {
            next = row;
            break;
        }
    if (!header_.isValid()) {
        hide();
        return;
    }
    // The next header pushes this one up once it is closer to the top than headerHeight. With its
    // top at 10, the offset is 10 - 26 = -16; at 26 or lower down it stays 0.
    const int pushed = next < 0 ? 0 : std::min(0, list_.visualRect(rows->index(next, 0)).top() - headerHeight);
    setGeometry(0, pushed, list_.viewport()->width(), headerHeight);
    show();
    raise();
    update();
}

void PinnedSectionHeader::paintEvent(QPaintEvent*) {
    // A model reset invalidates the persistent index, and a repaint could come before place()
    // finds a new one.
    if (!header_.isValid()) return;
    QPainter painter(this);
    QStyleOptionViewItem option;
    option.initFrom(&list_);
    option.rect = rect();
    option.font = list_.font();
    option.widget = &list_;
    list_.itemDelegate()->paint(&painter, option, header_);
}

ThemeBrowser::ThemeBrowser(AppearanceModel& model, QWidget* parent)
    : QDialog(parent), model_(model), search_(new QLineEdit), states_(new QStackedWidget), waiting_(new QProgressBar),
      empty_(new QLabel(tr("No Matching Themes"))), list_(new QListView), rows_(new ThemeListModel(this)),
      pinned_(nullptr), done_(new QPushButton(QCoreApplication::translate("button", "Done"))) {
    setFixedSize(sheetSize);
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    search_->setPlaceholderText(tr("Search"));
    search_->setAccessibleName(tr("Search Themes"));
    search_->setClearButtonEnabled(false);
    layout->addWidget(search_);
    waiting_->setRange(0, 0);
    waiting_->setMaximumWidth(60);
    auto* waitingPage = new QWidget;
    auto* waitingLayout = new QVBoxLayout(waitingPage);
    waitingLayout->addWidget(waiting_, 0, Qt::AlignCenter);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setEnabled(false);
    list_->setModel(rows_);
    list_->setItemDelegate(new ThemeRowDelegate(list_));
    // Headers and theme rows differ in height, so the view must ask for each size.
    list_->setUniformItemSizes(false);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The chosen theme is shown through isSelectedRole, following the model's settings, not
    // through the view's own selection.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pinned_ = new PinnedSectionHeader(*list_);
    // eventFilter() uses pinned_, so the header has to exist before the filter is installed.
    list_->viewport()->installEventFilter(this);
    // refresh() reaches the waiting page as widget 0, so it must be added first.
    states_->addWidget(waitingPage);
    states_->addWidget(empty_);
    states_->addWidget(list_);
    layout->addWidget(states_, 1);
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    done_->setDefault(true);
    bar->addWidget(done_);
    layout->addLayout(bar);
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    connect(search_, &QLineEdit::textChanged, this, &ThemeBrowser::refresh);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        const QVariant name = index.data(ThemeListModel::themeRole);
        if (name.isValid()) model_.selectTheme(name.toString());
    });
    connect(&model_, &AppearanceModel::themesChanged, this, &ThemeBrowser::refresh);
    connect(&model_, &AppearanceModel::settingsChanged, this, &ThemeBrowser::refresh);
    refresh();
}

QWidget* ThemeBrowser::shownState() const { return states_->currentWidget(); }

bool ThemeBrowser::eventFilter(QObject* watched, QEvent* event) {
    // The pinned header spans the viewport's width and so follows its size. The event is passed
    // on, not consumed.
    if (watched == list_->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        pinned_->place();
    return QDialog::eventFilter(watched, event);
}

void ThemeBrowser::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The constructor's refresh() ran while the dialog was hidden, when scrollToSelected() does
    // nothing, so the first scroll happens here.
    scrollToSelected();
}

void ThemeBrowser::refresh() {
    const auto themes = ThemeListModel::filtered(model_.themes(), search_->text());
    rows_->setThemes(themes, model_.settings().theme);
    QWidget* state = !themes ? states_->widget(0) : themes->isEmpty() ? static_cast<QWidget*>(empty_) : list_;
    // Only the change from another page to the list scrolls. A refresh while the list already
    // shows, after a keystroke for instance, must not recentre it under the user.
    const bool listComesOn = state == list_ && !listShown_;
    listShown_ = state == list_;
    states_->setCurrentWidget(state);
    if (listComesOn) scrollToSelected();
    // Last, because it measures the rebuilt rows and also hides the header when there are none.
    pinned_->place();
}

void ThemeBrowser::scrollToSelected() {
    const int row = rows_->rowOf(model_.settings().theme);
    if (row < 0 || !isVisible()) return;
    list_->scrollTo(rows_->index(row), QAbstractItemView::PositionAtCenter);
}
