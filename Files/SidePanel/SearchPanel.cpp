/*
 * Shows a ContentSearch as a query field, filters, a status line and a list of results. User
 * actions change the search object alone, and its three signals bring the panel up to date through
 * showOptions, showViewState and showResult. The model turns files and collapsed paths into rows,
 * which ResultDelegate paints. The selected match is the exception: it lives in the panel as an
 * id, which click sets and the delegate reads by reference. Opening and previewing go out through
 * the callbacks in actions_.
 */
#include "Files/SidePanel/SearchPanel.h"

#include "FileIcons/FileIcons.h"
#include "Files/SidePanel/FileTreeMenus.h"
#include "Files/SidePanel/PanelIconButton.h"
#include "Files/SidePanel/PanelStyle.h"
#include "Files/SidePanel/PanelTextField.h"
#include "Files/SidePanel/SearchResults.h"
#include "TolvaCore/Search/ContentSearch.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkTint.h"
#include "TolvaUI/Controls/PlainToolTip.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Fonts/MonoFont.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Style.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace ControlPainting;

namespace {

constexpr double rowTextSize = 12;
constexpr double badgeTextSize = 10;

// "src/app/main.ts" gives "main.ts"; a path without a slash comes back whole.
QString lastComponent(const QString& path) { return path.section(u'/', -1); }

// "src/app/main.ts" gives "src/app"; a file at the top level gives an empty string, which leaves
// the detail out of its row.
QString folderPart(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

// Draws the file and match rows; hover comes from the list, selection from the panel.
class ResultDelegate final : public QStyledItemDelegate {
public:
    // Model and selection are held by reference, so each paint sees their present values. Both
    // must outlive the delegate, which belongs to the view.
    ResultDelegate(const SearchResultsModel& model, const std::optional<QString>& selection, QWidget& view)
        : QStyledItemDelegate(&view), model_(model), selection_(selection), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const bool isFile = model_.row(index.row()).kind == SearchResultsModel::Row::Kind::file;
        // The width of 0 is no limit: the list stretches its rows to the viewport. Only the height
        // counts here.
        return {0, isFile ? InspectorStyle::rowHeight : InspectorStyle::matchRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const SearchResultsModel::Row& row = model_.row(index.row());
        const Ink ink = ViewEnvironment::ink(view_);
        const bool hovering = option.state & QStyle::State_MouseOver;
        const QRectF frame = QRectF(option.rect).adjusted(8, 0, -8, 0);
        // Paired with a restore on both ways out, the one for file rows and the one at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QFont font = designFont(option.font, rowTextSize);
        painter->setFont(font);
        const QFontMetrics metrics(font);
        if (row.kind == SearchResultsModel::Row::Kind::file) {
            const ContentSearchFile& file = model_.fileOf(row);
            // File rows never take the selection fill; clicking one folds it instead.
            InspectorStyle::paintRowBackground(*painter, frame,
                                               InspectorStyle::rowBackground(false, hovering, ink.primary));
            // x walks from left to right: 6 of padding, 16 + 2 for the chevron, 16 + 6 for the
            // icon. The name therefore starts 46 after the frame's left edge, or 54 after the
            // row's.
            qreal x = frame.left() + InspectorStyle::rowPadding;
            const qreal middle = frame.center().y();
            const QPointF centre(x + 8, middle);
            painter->save();
            // Turns the chevron about its own centre: right for a collapsed file, down for an open
            // one. The inner save and restore keep the rotation away from the icon and text.
            painter->translate(centre);
            painter->rotate(model_.isCollapsed(file.path) ? 0 : 90);
            painter->translate(-centre);
            drawSymbol(*painter, QStringLiteral("chevron.right"), QRectF(centre - QPointF(4.5, 4.5), QSizeF(9, 9)),
                       ink.secondary, view_.devicePixelRatioF());
            painter->restore();
            x += InspectorStyle::iconCellWidth + 2;
            FileIcons::fileImage(lastComponent(file.path)).paint(painter, QRect(int(x), int(middle - 8), 16, 16));
            x += 16 + 6;
            const QString count = QString::number(file.matches.size());
            QFont badgeFont = designFont(option.font, badgeTextSize);
            const QFontMetrics badgeMetrics(badgeFont);
            // The badge grows with its number, 5 on each side, and is placed from the right. A
            // number 12 wide makes a badge 22 wide that starts 28 before the frame's right edge,
            // and the text stops 4 before that.
            const qreal badgeWidth = badgeMetrics.horizontalAdvance(count) + 10;
            const QRectF badge(frame.right() - InspectorStyle::rowPadding - badgeWidth,
                               middle - badgeMetrics.height() / 2.0 - 1, badgeWidth, badgeMetrics.height() + 2);
            const qreal textWidth = badge.left() - 4 - x;
            const QString name = lastComponent(file.path);
            const QString detail = folderPart(file.path);
            painter->setPen(ink.primary);
            const QString shownName = metrics.elidedText(name, Qt::ElideRight, int(textWidth));
            painter->drawText(QRectF(x, frame.top(), textWidth, frame.height()), Qt::AlignVCenter | Qt::AlignLeft,
                              shownName);
            const qreal nameWidth = metrics.horizontalAdvance(shownName);
            // The folder is drawn only if the name fitted whole; a shortened name has already used
            // up the width.
            if (!detail.isEmpty() && shownName == name) {
                QFont detailFont = designFont(option.font, 11);
                painter->setFont(detailFont);
                painter->setPen(ink.secondary);
                const qreal left = x + nameWidth + metrics.horizontalAdvance(QStringLiteral("  "));
                // The folder gets what the name and the two-space gap leave over, and the max
                // keeps the rectangle from going negative.
                painter->drawText(
                    QRectF(left, frame.top(), std::max(0.0, textWidth - (left - x)), frame.height()),
                    Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetrics(detailFont).elidedText(detail, Qt::ElideRight, int(textWidth - (left - x))));
            }
            fillRounded(*painter, badge, badge.height() / 2, withOpacity(ink.primary, 0.08));
            painter->setFont(badgeFont);
            painter->setPen(ink.secondary);
            painter->drawText(badge, Qt::AlignCenter, count);
            painter->restore();
            return;
        }
        const ContentSearchMatch& match = model_.matchOf(row);
        // An empty selection equals no id, so nothing is marked before the first click on a match.
        const bool selected = selection_ == match.id();
        InspectorStyle::paintRowBackground(*painter, frame,
                                           InspectorStyle::rowBackground(selected, hovering, ink.primary));
        // Match text starts 30 after the frame's left edge, indented under its file's name row.
        const QRectF textFrame = frame.adjusted(InspectorStyle::rowPadding + 24, 0, -InspectorStyle::rowPadding, 0);
        // The line is cut at its end; the marks that still lie in the shown part keep their colours.
        const QString shown = metrics.elidedText(match.text, Qt::ElideRight, int(textFrame.width()));
        QTextLayout layout(shown, font);
        QList<QTextLayout::FormatRange> formats;
        QTextCharFormat secondary;
        secondary.setForeground(ink.secondary);
        // The base colour goes in first, covering the whole line, so the marks appended later win
        // where they overlap it.
        formats.append({0, int(shown.size()), secondary});
        // When the line was cut, its last character is the ellipsis, which must not be marked. A
        // line cut to 21 characters keeps 20 of the original.
        const qsizetype kept = shown == match.text ? shown.size() : std::max<qsizetype>(0, shown.size() - 1);
        for (const TextRange& range : match.highlights) {
            // Ranges are checked against the full text, not the shown part; one that does not fit
            // is skipped.
            if (range.location < 0 || range.length < 0 || range.location + range.length > match.text.size()) continue;
            // With 20 characters kept, a mark at 18 of length 5 is trimmed to 2 characters. One at
            // 25 ends before it begins and is dropped, as is an empty range.
            const qsizetype end = std::min<qsizetype>(range.location + range.length, kept);
            if (end <= range.location) continue;
            QTextCharFormat marked;
            marked.setForeground(ink.primary);
            marked.setBackground(
                withOpacity(QColor::fromRgb(Style::SystemColor::orange), InspectorStyle::highlightOpacity));
            formats.append({int(range.location), int(end - range.location), marked});
        }
        layout.setFormats(formats);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // Only one line is created, so a word wrapped for want of a pixel would disappear. The
        // extra 100 prevents that; the text is already cut to fit.
        line.setLineWidth(textFrame.width() + 100);
        layout.endLayout();
        layout.draw(painter, QPointF(textFrame.left(), textFrame.center().y() - line.height() / 2));
        painter->restore();
    }

private:
    const SearchResultsModel& model_;
    const std::optional<QString>& selection_;
    QWidget& view_;
};

QuietIconButton* makeOptionToggle(const QString& title, const QString& label, bool underlined) {
    auto* toggle = new QuietIconButton(QString(), 20);
    toggle->setLabel(label, MonoFont::font(Style::typePoints(11), QFont::DemiBold), underlined);
    toggle->setToolTip(title);
    toggle->setAccessibleName(title);
    return toggle;
}

QLabel* captionLabel() {
    auto* label = new QLabel;
    // Plain text, because a caption can carry an error message whose angle brackets must not be
    // read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(designFont(label->font(), 10));
    return label;
}

}  // namespace

SearchPanel::SearchPanel(ContentSearch& search, FileActions actions, QWidget* parent)
    : QWidget(parent), search_(&search), actions_(std::move(actions)), filters_(new QWidget),
      spinner_(new SpinningArc(ViewEnvironment::ink(*this, InkLevel::secondary), 1.5, IndicatorClock::shared())),
      status_(captionLabel()), truncation_(captionLabel()), model_(new SearchResultsModel(this)),
      results_(new QListView) {
    auto* toggles = new QWidget;
    auto* togglesLayout = new QHBoxLayout(toggles);
    togglesLayout->setContentsMargins(0, 0, 0, 0);
    togglesLayout->setSpacing(0);
    // Each option pairs a setter with its getter, so one loop can wire all three buttons. The
    // order must match the indexes used in showOptions.
    const std::array<std::tuple<QString, QString, bool, void (ContentSearch::*)(bool), bool (ContentSearch::*)() const>,
                     3>
        options{
            {{tr("Match Case"), QStringLiteral("Aa"), false, &ContentSearch::setMatchCase, &ContentSearch::matchCase},
             {tr("Match Whole Word"), QStringLiteral("ab"), true, &ContentSearch::setWholeWord,
              &ContentSearch::wholeWord},
             {tr("Use Regular Expression"), QStringLiteral(".*"), false, &ContentSearch::setRegex,
              &ContentSearch::regex}}};
    for (const auto& [title, label, underlined, set, get] : options) {
        QuietIconButton* toggle = makeOptionToggle(title, label, underlined);
        // The member pointers are copied into the handler, since the array is gone once the
        // constructor returns. The new value is the opposite of what the search holds now, not of
        // what the button shows.
        connect(toggle, &QAbstractButton::clicked, this, [this, set = set, get = get] {
            if (search_) ((*search_).*set)(!((*search_).*get)());
        });
        toggles_.append(toggle);
        togglesLayout->addWidget(toggle);
    }
    query_ = new InspectorTextField(tr("Search"), toggles);
    // `edited` carries user changes only, so when showOptions writes the query into the field it
    // does not come back as a new query.
    connect(query_, &InspectorTextField::edited, this, [this](const QString& text) {
        if (search_) search_->setQuery(text);
    });
    connect(query_, &QLineEdit::returnPressed, this, [this] {
        if (search_) search_->searchNow();
    });
    details_ = InspectorIconButton::make(tr("Toggle Search Details"), QStringLiteral("ellipsis"), [this] {
        if (search_) search_->setShowsFilters(!search_->showsFilters());
    });
    include_ = new InspectorTextField(tr("Files to Include (e.g. *.ts, src/)"));
    exclude_ = new InspectorTextField(tr("Files to Exclude (e.g. *.min.js, dist/)"));
    connect(include_, &InspectorTextField::edited, this, [this](const QString& text) {
        if (search_) search_->setInclude(text);
    });
    connect(exclude_, &InspectorTextField::edited, this, [this](const QString& text) {
        if (search_) search_->setExclude(text);
    });
    refresh_ = InspectorIconButton::make(tr("Refresh"), QStringLiteral("arrow.clockwise"), [this] {
        if (search_) search_->searchNow();
    });
    fold_ = InspectorIconButton::make(tr("Collapse All"), QStringLiteral("rectangle.compress.vertical"), [this] {
        if (!search_) return;
        // One collapsed file is enough to make this button expand. With 2 of 5 files folded, the
        // first click opens everything and the next folds all 5. showResult picks the title and
        // symbol by the same test.
        if (!search_->collapsed().isEmpty()) {
            search_->setCollapsed({});
            return;
        }
        QSet<QString> all;
        for (const ContentSearchFile& file : search_->files()) all.insert(file.path);
        search_->setCollapsed(all);
    });

    auto* header = new QVBoxLayout;
    header->setContentsMargins(14, 0, 14, 4);
    header->setSpacing(6);
    auto* queryRow = new QHBoxLayout;
    queryRow->setSpacing(4);
    queryRow->addWidget(query_, 1);
    queryRow->addWidget(details_);
    header->addLayout(queryRow);
    // Both filter fields sit in one widget, so showViewState can show or hide them together.
    auto* filterLayout = new QVBoxLayout(filters_);
    filterLayout->setContentsMargins(0, 0, 26, 0);
    filterLayout->setSpacing(6);
    filterLayout->addWidget(include_);
    filterLayout->addWidget(exclude_);
    header->addWidget(filters_);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(4);
    spinner_->setFixedSize(12, 12);
    status_->setWordWrap(true);
    statusRow->addWidget(spinner_);
    statusRow->addWidget(status_, 1);
    InkTint::apply(*truncation_, InkLevel::tertiary);
    statusRow->addWidget(truncation_);
    statusRow->addWidget(refresh_);
    statusRow->addWidget(fold_);
    // A widget of its own gives the row a least height, so it does not collapse while the buttons
    // are hidden. It is also the parent through which showResult finds the row's layout.
    auto* statusHolder = new QWidget;
    statusHolder->setMinimumHeight(22);
    statusHolder->setLayout(statusRow);
    statusRow->setContentsMargins(0, 0, 0, 0);
    header->addWidget(statusHolder);

    results_->setModel(model_);
    results_->setItemDelegate(new ResultDelegate(*model_, selection_, *results_));
    results_->setFrameShape(QFrame::NoFrame);
    results_->setMouseTracking(true);
    // The list's own selection is off; the delegate draws the selected match from selection_.
    results_->setSelectionMode(QAbstractItemView::NoSelection);
    results_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // File rows are 24 high and match rows 22, so the list may not assume one size for all.
    results_->setUniformItemSizes(false);
    results_->setContextMenuPolicy(Qt::CustomContextMenu);
    // A click on a result leaves the keyboard focus where it was, for instance in the query field.
    results_->setFocusPolicy(Qt::NoFocus);
    results_->viewport()->setAutoFillBackground(false);
    results_->setAttribute(Qt::WA_Hover);
    connect(results_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { click(index.row()); });
    connect(results_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { doubleClick(index.row()); });
    // The position is in viewport coordinates, so it fits indexAt directly and is mapped from the
    // viewport for the popup. A match row offers the menu of its file; empty ground offers none.
    connect(results_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = results_->indexAt(at);
        if (!index.isValid()) return;
        FileTreeMenus::makeMenu(fileMenu(model_->fileOf(model_->row(index.row()))), this)
            ->popup(results_->viewport()->mapToGlobal(at));
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(results_, 1);

    connect(&search, &ContentSearch::optionsChanged, this, &SearchPanel::showOptions);
    connect(&search, &ContentSearch::viewStateChanged, this, &SearchPanel::showViewState);
    connect(&search, &ContentSearch::resultChanged, this, &SearchPanel::showResult);
    // The signals report later changes only, so the present state is read once here.
    showOptions();
    showViewState();
    showResult();
}

SearchPanel::~SearchPanel() = default;

void SearchPanel::setFocusRequest(const std::optional<QUuid>& request) {
    // The same id again does nothing, so the owner can pass its current request repeatedly without
    // stealing the focus.
    if (focusRequest_ == request) return;
    focusRequest_ = request;
    // While the panel is hidden the request is just stored, and showEvent moves the focus once the
    // panel appears.
    if (request && isVisible()) focusQuery();
}

void SearchPanel::focusQuery() { query_->setFocus(Qt::OtherFocusReason); }

void SearchPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (focusRequest_) focusQuery();
}

void SearchPanel::showOptions() {
    if (!search_) return;
    // showText leaves equal text alone, so the echo of the user's own typing does not move the
    // caret.
    query_->showText(search_->query());
    include_->showText(search_->include());
    exclude_->showText(search_->exclude());
    toggles_[0]->setOn(search_->matchCase());
    toggles_[1]->setOn(search_->wholeWord());
    toggles_[2]->setOn(search_->regex());
}

void SearchPanel::showViewState() {
    if (!search_) return;
    filters_->setVisible(search_->showsFilters());
    // The collapsed files are drawn by showResult, so a change of view state has to pass through
    // it as well.
    showResult();
}

void SearchPanel::showResult() {
    if (!search_) return;
    const ContentSearch::State& state = search_->state();
    const bool hasFiles = !search_->files().empty();
    spinner_->setVisible(state.phase == ContentSearch::Phase::searching);
    // Hidden first, so the note shows in one case only: a finished search with files whose results
    // were truncated.
    truncation_->setVisible(false);
    QPalette palette = status_->palette();
    // The colour is set anew on each call; otherwise the red of a failed search would stay on the
    // next status.
    palette.setColor(QPalette::WindowText, ViewEnvironment::ink(*this, InkLevel::secondary));
    status_->setToolTip(QString());
    switch (state.phase) {
    case ContentSearch::Phase::idle: status_->setText(SearchStatus::hint()); break;
    case ContentSearch::Phase::searching: status_->setText(tr("Searching…")); break;
    case ContentSearch::Phase::done:
        if (!hasFiles) {
            status_->setText(tr("No results"));
            break;
        }
        status_->setText(SearchStatus::countText(search_->matchCount(), int(search_->files().size())));
        truncation_->setText(SearchStatus::truncationNote());
        truncation_->setVisible(search_->truncated());
        break;
    case ContentSearch::Phase::failed:
        status_->setText(state.message);
        status_->setToolTip(plainToolTip(state.message));
        palette.setColor(QPalette::WindowText, QColor::fromRgb(Style::SystemColor::red));
        break;
    }
    status_->setPalette(palette);
    // The note follows the count; the space left lies after whichever shows last.
    if (auto* row = qobject_cast<QHBoxLayout*>(status_->parentWidget()->layout())) {
        row->setStretchFactor(status_, truncation_->isHidden() ? 1 : 0);
        row->setStretchFactor(truncation_, truncation_->isHidden() ? 0 : 1);
    }
    // Depends on the files held, not on the phase, so the buttons stay during a new search for as
    // long as files() has entries.
    refresh_->setVisible(hasFiles);
    fold_->setVisible(hasFiles);
    const bool collapseAll = search_->collapsed().isEmpty();
    const QString foldTitle = collapseAll ? tr("Collapse All") : tr("Expand All");
    fold_->setToolTip(foldTitle);
    fold_->setAccessibleName(foldTitle);
    fold_->setSymbol(collapseAll ? QStringLiteral("rectangle.compress.vertical")
                                 : QStringLiteral("rectangle.expand.vertical"));
    // Runs in every phase, so the list always follows what the search holds.
    model_->show(search_->files(), search_->collapsed());
}

QString SearchPanel::statusText() const { return status_->text(); }

// The label keeps its text while hidden, so the hidden flag decides whether there is a note to
// report.
QString SearchPanel::truncationText() const { return truncation_->isHidden() ? QString() : truncation_->text(); }

bool SearchPanel::isSearching() const { return !spinner_->isHidden(); }

FileNode SearchPanel::node(const ContentSearchFile& file) const { return {file.path, lastComponent(file.path), false}; }

QList<MenuEntry> SearchPanel::fileMenu(const ContentSearchFile& file) const {
    const FileNode shown = node(file);
    const QString root = search_ ? search_->root() : QString();
    // Avoids a doubled slash: root "/" and "src/a.ts" give "/src/a.ts", and root "/home/p" gives
    // "/home/p/src/a.ts".
    const QString absolute = root.endsWith(u'/') ? root + file.path : root + u'/' + file.path;
    return {{tr("Open"),
             [open = actions_.open, shown] {
                 if (open) open(shown);
             }},
            MenuEntry::divider(),
            {tr("Copy Path"), [absolute] { FileTreeMenus::copy(absolute); }},
            {tr("Copy Relative Path"), [path = file.path] { FileTreeMenus::copy(path); }}};
}

void SearchPanel::click(int row) {
    // Rejects rows outside the current model, since the model's accessors are called with this
    // number next.
    if (row < 0 || row >= model_->rowCount() || !search_) return;
    const SearchResultsModel::Row& clicked = model_->row(row);
    const ContentSearchFile& file = model_->fileOf(clicked);
    if (clicked.kind == SearchResultsModel::Row::Kind::file) {
        QSet<QString> collapsed = search_->collapsed();
        // remove returns false when the path was not in the set, so this one line folds an open
        // file and opens a folded one.
        if (!collapsed.remove(file.path)) collapsed.insert(file.path);
        // This can lead through viewStateChanged to showResult and refill the model, so the row
        // and file references must not be used afterwards.
        search_->setCollapsed(collapsed);
        return;
    }
    const ContentSearchMatch& match = model_->matchOf(clicked);
    selection_ = match.id();
    // The list knows nothing of selection_, so it has to be told to repaint both the old and the
    // new row.
    results_->viewport()->update();
    if (actions_.previewMatch) actions_.previewMatch(node(file), match.location);
}

void SearchPanel::doubleClick(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    const SearchResultsModel::Row& clicked = model_->row(row);
    // File rows do nothing here; their folding belongs to click.
    if (clicked.kind != SearchResultsModel::Row::Kind::match) return;
    if (actions_.openMatch) actions_.openMatch(node(model_->fileOf(clicked)), model_->matchOf(clicked).location);
}
