/*
 * Frames one settings pane with a title band above it and a themed background, edge line and fade
 * around it. Whether any of this shows depends on the window theme, which is looked up again for
 * every colour and paint instead of being kept. refresh() brings the band, the fade, the insets
 * and the switch tints in line with the theme; it runs from the constructor, when the style
 * changes, and on the environment's change event or a new parent.
 */
#include "TolvaUI/Settings/SettingsPage.h"

#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Settings/SettingsCandidate.h"
#include "TolvaUI/Settings/SettingsSwitch.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

using namespace ControlPainting;
namespace Metrics = Style::Settings;

namespace {

// The top of the content fading into the page's background.
class Fade final : public QWidget {
public:
    explicit Fade(QWidget* parent) : QWidget(parent) {
        // The fade covers the first 12 pixels of the content, so without this it would take the
        // clicks meant for controls there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(Metrics::pageFade);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto theme = ViewEnvironment::windowTheme(*this);
        if (!theme) return;
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, theme->background);
        // The end stop keeps the background's own colour, so only the opacity changes on the way
        // down.
        gradient.setColorAt(1, withOpacity(theme->background, 0));
        QPainter(this).fillRect(rect(), gradient);
    }
};

}  // namespace

// band_ is declared before title_, so it exists when the title takes it as parent. content must
// not be null. The fade stays out of the layout because it overlaps the content.
SettingsPage::SettingsPage(const QString& title, QWidget* content, Platform::UserDefaults& defaults,
                           const InterfaceStyle& style, QWidget* parent)
    : QWidget(parent), defaults_(defaults), style_(style), band_(new QWidget(this)),
      title_(new InkLabel(title, InkLevel::primary, Metrics::pageTitlePointSize, QFont::DemiBold, band_)),
      content_(content), fade_(new Fade(this)) {
    title_->setWordWrap(false);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    band_->setFixedHeight(Metrics::pageTitleBand);
    auto* bandRow = new QHBoxLayout(band_);
    bandRow->addWidget(title_, 1, Qt::AlignVCenter);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(band_);
    column->addWidget(content_, 1);
    content_->installEventFilter(this);
    connect(&style_, &InterfaceStyle::changed, this, &SettingsPage::refresh);
    refresh();
}

bool SettingsPage::isThemed() const { return ViewEnvironment::windowTheme(*this).has_value(); }

int SettingsPage::titleInset() const {
    return SettingsFormCandidate::read(defaults_) == SettingsFormCandidate::grouped ? Metrics::pageTitlePaddingGrouped
                                                                                    : Metrics::horizontalPadding;
}

QColor SettingsPage::backgroundColor() const {
    const auto theme = ViewEnvironment::windowTheme(*this);
    if (!theme) return Qt::transparent;
    return withOpacity(theme->background, theme->usesGlass() ? theme->paneOpacity : 0);
}

QColor SettingsPage::leadingLineColor() const {
    const auto theme = ViewEnvironment::windowTheme(*this);
    if (!theme) return Qt::transparent;
    return withOpacity(theme->foreground,
                       theme->isDark ? Style::Window::paneBorderDark : Style::Window::paneBorderLight);
}

// A new parent can bring another theme, since the lookup starts from this widget.
bool SettingsPage::event(QEvent* event) {
    if (event->type() == ViewEnvironment::changeEvent() || event->type() == QEvent::ParentChange) refresh();
    return QWidget::event(event);
}

void SettingsPage::refresh() {
    const bool themed = isThemed();
    band_->setVisible(themed);
    fade_->setVisible(themed);
    band_->layout()->setContentsMargins(titleInset(), 0, titleInset(), 0);
    // Switches outside a form take the theme's tint on a themed page only.
    const auto tint = themed ? settingsSwitchTint(style_) : std::nullopt;
    // Switches that follow a style work out their own tint and ignore setTint(). The others are
    // reset to no tint on an unthemed page, which gives them the platform accent.
    for (SettingsSwitch* toggle : content_->findChildren<SettingsSwitch*>())
        if (!toggle->followsStyle()) toggle->setTint(tint);
    update();
}

void SettingsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    band_->layout()->setContentsMargins(titleInset(), 0, titleInset(), 0);
}

// Content and fade are both children of the page, so the content's position applies to the fade
// unchanged. The content joins the page after the fade was made and would lie above it without
// raise(). Returning false lets the content handle the event as usual.
bool SettingsPage::eventFilter(QObject* watched, QEvent* event) {
    // The fade lies over the top of the content, wherever the layout puts it.
    if (watched == content_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        fade_->setGeometry(content_->x(), content_->y(), content_->width(), Metrics::pageFade);
        fade_->raise();
    }
    return false;
}

void SettingsPage::paintEvent(QPaintEvent*) {
    if (!isThemed()) return;
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColor());
    painter.fillRect(QRect(0, 0, 1, height()), leadingLineColor());
}
