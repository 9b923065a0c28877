/*
 * Shows and edits the filter of one log controller. The controller holds the filter itself: a
 * control hands back a changed copy through edit, and the controller's signal leads to
 * refreshControls, which sets titles, visibility and the path chip anew. Search text takes a
 * slower way, through a timer restarted as the text changes, while Return applies it at once. The
 * menus take their entries when they open. No load is called from here; refreshing and showing the
 * branches are left to the actions passed in.
 */
#include "Files/GitLog/GitLogFilterBar.h"

#include "Files/GitDialogs/GitBranchActions.h"
#include "Files/GitLog/GitLogStyle.h"
#include "Files/GitLog/LogBranchChooser.h"
#include "Files/SidePanel/PanelIconButton.h"
#include "Platform/Desktop/SymbolImage.h"
#include "TolvaCore/VisibleName.h"
#include "TolvaUI/Chat/ChatItemKit.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/FlowLayout.h"
#include "TolvaUI/Controls/PlainToolTip.h"
#include "TolvaUI/Controls/QuietField.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Controls/TextWidth.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>

#include <algorithm>

namespace {

// The path the log is limited to, on a faint capsule.
class PathChip final : public QWidget {
public:
    // `clear` is used only for a log that doesn't follow a file; a followed file's history gets no
    // button to drop its path.
    PathChip(const QString& path, bool follows, std::function<void()> clear, QWidget* parent) : QWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 3, 8, 3);
        layout->setSpacing(2);
        auto* icon = new QLabel(this);
        const QColor ink = ViewEnvironment::ink(*this, InkLevel::primary);
        const qreal ratio = devicePixelRatioF();
        // Rendered in device pixels and then marked with the ratio: at a ratio of 2 the image has
        // 28 pixels a side and still takes 14 points. Without the mark it would show at double
        // size.
        QPixmap symbol = QPixmap::fromImage(Platform::SymbolImage::render(
            follows ? QStringLiteral("doc") : QStringLiteral("folder"), QSize(14, 14) * ratio, ink));
        symbol.setDevicePixelRatio(ratio);
        icon->setPixmap(symbol);
        layout->addWidget(icon);
        // Cut at its head to the room the bar leaves it.
        layout->addWidget(new ChatLineText(
            path, ControlPainting::designFont(font(), GitLogStyle::calloutPoints),
            [](const QWidget& line) { return ViewEnvironment::ink(line, InkLevel::primary); }, Qt::ElideLeft, this));
        if (!follows)
            layout->addWidget(InspectorIconButton::make(GitLogFilterBar::tr("Show the whole repository"),
                                                        QStringLiteral("xmark.circle.fill"), std::move(clear), this));
        // The whole path, since the line in the chip may be cut.
        setToolTip(plainToolTip(path));
        setMaximumWidth(260);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor fill = ControlPainting::withOpacity(ViewEnvironment::ink(*this, InkLevel::primary), 0.07);
        // A radius of half the height makes the ends full half circles at any height.
        ControlPainting::fillRounded(painter, rect(), height() / 2.0, fill);
    }
};

// A pull-down button at its natural width that, squeezed into a narrow bar, cuts its title
// with "…" instead of clipping both ends. Its mark says a menu opens, whether a QMenu or a
// popup of its own.
class MenuButton final : public QToolButton {
public:
    explicit MenuButton(QWidget* parent) : QToolButton(parent) {
        // With a QMenu set, a press opens it at once. Without one, the button still sends its
        // clicked signal, which the branch button relies on.
        setPopupMode(QToolButton::InstantPopup);
        setToolButtonStyle(Qt::ToolButtonTextOnly);
        setAutoRaise(true);
    }

protected:
    void initStyleOption(QStyleOptionToolButton* option) const override {
        QToolButton::initStyleOption(option);
        // Set by hand because the branch button has no QMenu, and QToolButton would leave the flag
        // out for it.
        option->features |= QStyleOptionToolButton::HasMenu;
    }
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        // What the natural width holds besides the text. With a natural width of 120 and a text of
        // 90 the padding is 30, so at a width of 80 the title is cut to 50.
        const int padding = sizeHint().width() - ControlPainting::textWidth(font(), text());
        option.text = fontMetrics().elidedText(text(), Qt::ElideRight, width() - padding);
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
    }
};

// Makes a button whose menu is emptied and filled again on each opening, so its entries can't go
// stale. `fill` is captured by value, as the caller's function may be gone by then; the button
// owns the menu.
QToolButton* menuButton(const std::function<void(QMenu*)>& fill, QWidget* parent) {
    auto* button = new MenuButton(parent);
    auto* menu = new QMenu(button);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, fill] {
        menu->clear();
        fill(menu);
    });
    button->setMenu(menu);
    return button;
}

}  // namespace

GitLogFilterBar::GitLogFilterBar(std::shared_ptr<GitLogController> controller, const Source& source, Actions actions,
                                 Platform::MainExecutor& executor, QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)), source_(source), actions_(std::move(actions)),
      executor_(executor) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);
    // The filters wrap onto further rows in a narrow pane; loading and Refresh stay at the end.
    auto* filters = new FlowLayout(8);
    layout->addLayout(filters, 1);
    // Made without a name; refreshControls gives it its tooltip and its accessible name, which
    // depend on whether the branches show.
    branchesToggle_ = InspectorIconButton::make(
        QString(), QStringLiteral("sidebar.left"),
        [this] {
            if (actions_.toggleBranches) actions_.toggleBranches();
            // Called directly so that the tooltip turns between "Show" and "Hide" right after the
            // toggle.
            refreshControls();
        },
        this);
    filters->addWidget(branchesToggle_);
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(tr("Text or hash"));
    search_->setMinimumWidth(120);
    search_->setMaximumWidth(240);
    search_->setClearButtonEnabled(true);
    search_->setFrame(false);
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; padding: 2px 6px; }"));
    new QuietFieldBackground(*search_);
    // A reopened log shows its running filter, which the debounce then never writes back.
    search_->setText(controller_->filter().text);
    filters->addWidget(search_);
    // Connected after the text is set, so filling in the running filter starts no timer.
    connect(search_, &QLineEdit::textChanged, this, [this] { textEdited(); });
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        // A waiting timer is dropped first, since Return applies the same text now.
        pending_.cancel();
        edit([text = search_->text()](GitLogFilter& filter) { filter.text = text; });
    });
    // Each menu is filled as it opens, from the branches and commits loaded then; the
    // branches, of any number, in a list of painted rows.
    branch_ = new MenuButton(this);
    // The chooser is a popup of its own, so it opens from the click and not through a menu set on
    // the button.
    connect(branch_, &QToolButton::clicked, this, [this] { openBranchChooser(); });
    author_ = menuButton([this](QMenu* menu) { fillAuthorMenu(menu); }, this);
    since_ = menuButton([this](QMenu* menu) { fillSinceMenu(menu); }, this);
    filters->addWidget(branch_);
    filters->addWidget(author_);
    filters->addWidget(since_);
    // An empty holder that keeps the chip's place among the filters; refreshControls puts a new
    // chip into it.
    chip_ = new QWidget(this);
    auto* chipLayout = new QHBoxLayout(chip_);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    filters->addWidget(chip_);
    spinner_ = new SpinningArc(ViewEnvironment::ink(*this, InkLevel::secondary), 1.5, IndicatorClock::shared(), this);
    spinner_->setFixedSize(14, 14);
    layout->addWidget(spinner_);
    layout->addWidget(InspectorIconButton::make(
        tr("Refresh"), QStringLiteral("arrow.clockwise"),
        [this] {
            if (actions_.refresh) actions_.refresh();
        },
        this));
    const QPointer<GitLogFilterBar> self(this);
    const auto refresh = [self] {
        if (self) self->refreshControls();
    };
    connect(controller_.get(), &GitLogController::filterChanged, this, refresh);
    connect(controller_.get(), &GitLogController::branchesChanged, this, refresh);
    connect(controller_.get(), &GitLogController::loadStateChanged, this, refresh);
    // The first call gives the controls their titles and visibility; the signals connected above
    // bring the later ones.
    refreshControls();
}

// The authors of the given commits, those with the most commits first, up to the limit. With two
// commits by B and one each by C and A, the order is B, A, C.
QStringList GitLogFilterBar::authors(const std::vector<GitCommit>& commits) {
    QHash<QString, int> counts;
    for (const GitCommit& commit : commits) ++counts[commit.author];
    QStringList names = counts.keys();
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        const int countA = counts.value(a), countB = counts.value(b);
        if (countA != countB) return countA > countB;
        // Equal counts fall back to the names, so the order doesn't hang on the hash's. Composed
        // and decomposed forms of a letter compare alike, and going by code points keeps
        // characters outside the basic plane after those inside it, which UTF-16 units would not.
        return a.normalized(QString::NormalizationForm_C).toUcs4() <
               b.normalized(QString::NormalizationForm_C).toUcs4();
    });
    return names.mid(0, authorLimit);
}

QString GitLogFilterBar::branchTitle(const GitLogFilter::Branch& branch) {
    if (const auto* ref = std::get_if<GitLogFilter::Ref>(&branch)) return tr("Branch: ") + visibleName(ref->name);
    return std::holds_alternative<GitLogFilter::All>(branch) ? tr("Branch: All") : tr("Branch: HEAD");
}

QString GitLogFilterBar::authorTitle(const std::optional<QString>& author) {
    return author ? tr("User: ") + *author : tr("User: All");
}

QString GitLogFilterBar::sinceTitle(const std::optional<GitLogFilter::Since>& since) {
    if (!since) return tr("Date: All");
    switch (*since) {
    case GitLogFilter::Since::day: return tr("Date: Last 24 Hours");
    case GitLogFilter::Since::week: return tr("Date: Last 7 Days");
    // Leaves the switch for the return below it, which gives the function a value on every path.
    case GitLogFilter::Since::month: break;
    }
    return tr("Date: Last 30 Days");
}

// Each change of the text starts the wait again, so a quickly typed word reaches the filter once
// and not letter by letter.
void GitLogFilterBar::textEdited() {
    pending_.cancel();
    pending_ = executor_.schedule(debounce, [self = QPointer(this)] {
        // The timer may fire after the bar is gone; the guarded pointer is null then.
        if (!self) return;
        // Read as the timer fires, not as it was set. A text changed and put back within the wait
        // equals the filter's and edits nothing.
        const QString text = self->search_->text();
        if (self->controller_->filter().text != text) self->edit([text](GitLogFilter& filter) { filter.text = text; });
    });
}

// Changes a copy and hands it over whole, so the other parts of the filter keep their values. An
// equal result stays silent in the controller.
void GitLogFilterBar::edit(const std::function<void(GitLogFilter&)>& change) {
    GitLogFilter filter = controller_->filter();
    change(filter);
    controller_->setFilter(std::move(filter));
}

// The chooser gets the branches known at this moment. Its callback guards the bar with a QPointer,
// for a choice that comes after the bar is gone.
void GitLogFilterBar::openBranchChooser() {
    auto* chooser = new LogBranchChooser(
        controller_->branches(),
        [self = QPointer(this)](const GitLogFilter::Branch& branch) {
            if (self) self->edit([branch](GitLogFilter& filter) { filter.branch = branch; });
        },
        this);
    chooser->open(*branch_);
}

void GitLogFilterBar::fillAuthorMenu(QMenu* menu) {
    menu->addAction(tr("All"), this, [this] { edit([](GitLogFilter& filter) { filter.author.reset(); }); });
    menu->addSeparator();
    // Taken from the commits listed so far, so a further page can add names or change their order.
    for (const QString& name : authors(controller_->commits()))
        menu->addAction(GitBranchActions::menuText(name), this,
                        [this, name] { edit([name](GitLogFilter& filter) { filter.author = name; }); });
}

void GitLogFilterBar::fillSinceMenu(QMenu* menu) {
    // Makes the action for one span of time; the value is captured by copy because the action runs
    // long after this function has returned. No value takes the limit off.
    const auto choose = [this](std::optional<GitLogFilter::Since> since) {
        return [this, since] { edit([since](GitLogFilter& filter) { filter.since = since; }); };
    };
    menu->addAction(tr("All"), this, choose(std::nullopt));
    menu->addSeparator();
    menu->addAction(tr("Last 24 Hours"), this, choose(GitLogFilter::Since::day));
    menu->addAction(tr("Last 7 Days"), this, choose(GitLogFilter::Since::week));
    menu->addAction(tr("Last 30 Days"), this, choose(GitLogFilter::Since::month));
}

// Sets the controls from the controller's filter and can be called at any time. The search field
// is left out, so a refresh in the middle of typing doesn't overwrite the text.
void GitLogFilterBar::refreshControls() {
    const GitLogFilter& filter = controller_->filter();
    const bool shows = source_.showsBranches();
    // A log that follows a file hides both branch controls, as its branch is not chosen here.
    branchesToggle_->setVisible(!filter.follows);
    branchesToggle_->setToolTip(shows ? tr("Hide Branches") : tr("Show Branches"));
    branchesToggle_->setAccessibleName(branchesToggle_->toolTip());
    branch_->setVisible(!filter.follows);
    branch_->setText(GitBranchActions::menuText(branchTitle(filter.branch)));
    author_->setText(GitBranchActions::menuText(authorTitle(filter.author)));
    since_->setText(GitBranchActions::menuText(sinceTitle(filter.since)));
    for (QWidget* old : chip_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The chip's own clear button can lead here, by way of edit and filterChanged. Deleting
        // the chip at once would destroy the button in the middle of its click, so it is hidden
        // now and deleted later from the event loop.
        old->hide();
        old->deleteLater();
    }
    chip_->setVisible(!filter.path.isEmpty());
    if (!filter.path.isEmpty())
        chip_->layout()->addWidget(new PathChip(
            filter.path, filter.follows, [this] { edit([](GitLogFilter& f) { f.path.clear(); }); }, chip_));
    spinner_->setVisible(controller_->isLoading());
}
