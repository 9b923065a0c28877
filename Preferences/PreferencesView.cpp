/*
 * Lays out the settings window as a splitter with the sidebar on one side and a single page on the
 * other. The stored pane in the defaults is the one source of truth: a click in the list goes to
 * SettingsPanes::select, and the defaults' change signal leads to showStoredPane, which replaces
 * the page. Page and content are held in QPointers, which turn null when their widgets are
 * deleted.
 */
#include "Preferences/PreferencesView.h"

#include "Platform/UserDefaults.h"
#include "Preferences/AppearanceModel.h"
#include "Preferences/AppearancePane.h"
#include "Preferences/GeneralPane.h"
#include "Preferences/SettingsSidebar.h"
#include "Preferences/TerminalPane.h"
#include "Preferences/WindowAppearance.h"
#include "TolvaUI/Chrome/WindowBackdrop.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Controls/OutlineFocusRefuser.h"
#include "TolvaUI/Settings/SettingsCandidate.h"
#include "TolvaUI/Settings/SettingsForm.h"
#include "TolvaUI/Settings/SettingsPage.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Keeps the candidate number in the bottom trailing corner of the detail area.
class CornerPin final : public QObject {
public:
    // The area is the parent, so the pin goes away with it. It places once at the start, as no
    // resize need follow.
    CornerPin(QWidget& area, QWidget& pinned) : QObject(&area), area_(area), pinned_(pinned) {
        area.installEventFilter(this);
        place();
    }
    bool eventFilter(QObject*, QEvent* event) override {
        // LayoutRequest matters as well as Resize: a page added to the area's layout lands on top
        // of the pinned widget, and the request that follows raises it again.
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) place();
        // The event is only watched; the area still has to handle it.
        return false;
    }

private:
    void place() {
        pinned_.adjustSize();
        // In an area of 500 by 480, a pinned widget of 60 by 20 goes to (440, 460). Its size has
        // to be adjusted first, since the position depends on it.
        pinned_.move(area_.width() - pinned_.width(), area_.height() - pinned_.height());
        pinned_.raise();
    }
    QWidget& area_;
    QWidget& pinned_;
};

}  // namespace

// These defaults return widgets without a parent; the view places them, and so takes them over,
// when the pane is built.
QWidget* PreferencesView::Panes::agentsSection() { return new QWidget; }

QWidget* PreferencesView::Panes::machinesPane() { return new QWidget; }

QWidget* PreferencesView::Panes::phonePane() { return new QWidget; }

QWidget* PreferencesView::Panes::accountPane() { return new QWidget; }

QWidget* PreferencesView::Panes::accountRow() { return new SettingsPaneLabel(SettingsPane::account); }

// The list's initializer already calls panes_.accountRow(), so panes_ must stay declared before
// list_ in the class. References are kept to the model, the defaults, the style and the panes, and
// the updater pointer may be null.
PreferencesView::PreferencesView(AppInfo info, QString dataDirectory, AppUpdates* updates, AppearanceModel& appearance,
                                 Platform::UserDefaults& defaults, InterfaceStyle& style, Panes& panes, QWidget* parent)
    : QWidget(parent), info_(std::move(info)), dataDirectory_(std::move(dataDirectory)), updates_(updates),
      appearance_(appearance), defaults_(defaults), style_(style), panes_(panes),
      splitter_(new QSplitter(Qt::Horizontal)), sidebar_(new QWidget), search_(new SettingsSearchField),
      list_(new SettingsPaneList(panes_.accountRow(),
                                 [this](SettingsPane pane) { SettingsPanes::select(defaults_, pane); })),
      detail_(new QWidget) {
    setMinimumSize(minimumContentSize);

    auto* sidebarLayout = new QVBoxLayout(sidebar_);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    sidebarLayout->setSpacing(0);
    auto* searchBar = new QWidget;
    auto* searchLayout = new QVBoxLayout(searchBar);
    searchLayout->setContentsMargins(10, 2, 10, 8);
    searchLayout->addWidget(search_);
    new WindowBarBackground(*searchBar);
    sidebarLayout->addWidget(searchBar);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list_);
    scroll->setFocusPolicy(Qt::NoFocus);
    // The panel's background shows through the list.
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns the widget's background fill on, so this has to come after it.
    list_->setAutoFillBackground(false);
    sidebarLayout->addWidget(scroll, 1);
    auto* versionBar = new QWidget;
    auto* versionLayout = new QVBoxLayout(versionBar);
    versionLayout->setContentsMargins(16, 10, 16, 10);
    auto* version = new InkLabel(versionLine(), InkLevel::tertiary, 11, QFont::Normal, versionBar);
    version->setWordWrap(false);
    version->setObjectName(QStringLiteral("versionLine"));
    versionLayout->addWidget(version);
    new WindowBarBackground(*versionBar);
    sidebarLayout->addWidget(versionBar);
    new OutlineFocusRefuser(*sidebar_);
    sidebar_->setMinimumWidth(sidebarMinimumWidth);
    sidebar_->setMaximumWidth(sidebarMaximumWidth);

    new QVBoxLayout(detail_);
    detail_->layout()->setContentsMargins(0, 0, 0, 0);
    // A child of the detail area but not in its layout, so it floats over the page instead of
    // taking room from it.
    auto* corner = new SettingsCandidateSwitch(defaults_, detail_);
    new CornerPin(*detail_, *corner);

    splitter_->addWidget(sidebar_);
    splitter_->addWidget(detail_);
    // Only the detail area has a stretch factor, so it takes the extra width when the window
    // grows.
    splitter_->setStretchFactor(1, 1);
    splitter_->setChildrenCollapsible(false);
    // These are starting proportions; the splitter fits them to its real width, within the
    // sidebar's limits of 210 and 280.
    splitter_->setSizes({sidebarIdealWidth, minimumContentSize.width()});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
    new WindowAppearance(appearance_, {.window = this, .sidebar = sidebar_, .hidesLinesUnderAnyTheme = true});

    connect(search_, &SettingsSearchField::queryChanged, list_, &SettingsPaneList::setQuery);
    // The signal comes for other keys too; without the check each of those would run
    // showStoredPane.
    connect(&defaults_, &Platform::UserDefaults::changed, this, [this](const QString& key) {
        if (key == SettingsPanes::storageKey) showStoredPane();
    });
    pane_ = SettingsPanes::stored(defaults_);
    list_->setSelected(pane_);
    detail_->layout()->addWidget(
        page_ = new SettingsPage(SettingsPanes::title(pane_), content_ = makePane(pane_), defaults_, style_));
}

PreferencesView::~PreferencesView() = default;

QString PreferencesView::versionLine() const {
    return QStringLiteral("%1 %2 (%3)").arg(info_.displayName, info_.versionDescription(), info_.build);
}

void PreferencesView::showStoredPane() {
    const SettingsPane stored = SettingsPanes::stored(defaults_);
    // Set even when the pane stays the same, so the list's selection matches the stored value
    // again.
    list_->setSelected(stored);
    // Writing the current pane once more keeps the page and whatever state its widgets hold. A
    // page that has been deleted is built anew.
    if (stored == pane_ && page_) return;
    pane_ = stored;
    // Deleted before the next one is built, so two pages never share the layout. Deleting the
    // widget also removes it from the layout.
    delete page_;
    detail_->layout()->addWidget(
        page_ = new SettingsPage(SettingsPanes::title(pane_), content_ = makePane(pane_), defaults_, style_));
    // The new page was added last and lies on top, so the candidate switch is raised at once. No
    // member points to it, hence the search among the direct children.
    for (QObject* child : detail_->children())
        if (auto* corner = qobject_cast<SettingsCandidateSwitch*>(child)) corner->raise();
}

// Each call builds a new widget without a parent, which the caller hands to a SettingsPage.
QWidget* PreferencesView::makePane(SettingsPane pane) {
    switch (pane) {
    case SettingsPane::general: return new GeneralPane(info_, dataDirectory_, updates_, defaults_, style_);
    case SettingsPane::appearance: return new AppearancePane(appearance_, defaults_, style_);
    case SettingsPane::terminal: return new TerminalPane(appearance_, defaults_, style_);
    // The other module supplies just a section here, so it is wrapped in a form; for machines,
    // phone and account it supplies the whole pane.
    case SettingsPane::agents: {
        auto* form = new SettingsForm(defaults_, style_);
        form->addContent(panes_.agentsSection());
        return form;
    }
    case SettingsPane::projects: return new ProjectsPane(defaults_, style_);
    case SettingsPane::machines: return panes_.machinesPane();
    case SettingsPane::phone: return panes_.phonePane();
    case SettingsPane::account: return panes_.accountPane();
    }
    // Reached only by a value outside the enumerators above.
    return new QWidget;
}
