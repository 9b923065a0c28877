/*
 * Shows the account in the settings, as a compact row and as a full page, both drawn from
 * AccountModel and updated on its changed signal. The page keeps a fixed section of links below a
 * container that rebuild fills for either the signed-in or the signed-out state. While that state
 * holds, refresh only updates the widgets in place; when it flips, refresh hands over to rebuild.
 * Buttons call the model and don't wait for results, which come back through the same signal.
 * Showing the page or returning to the application reloads the account.
 */
#include "Tolva/Account/AccountSettingsPane.h"

#include "Platform/Desktop/SymbolImage.h"
#include "Tolva/Account/AccountMetrics.h"
#include "Tolva/Account/AccountModel.h"
#include "TolvaCore/Account/TolvaLinks.h"
#include "TolvaUI/Chat/ChatItemKit.h"
#include "TolvaUI/Controls/AlertPresenter.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Controls/PlainToolTip.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString accountTitle = QStringLiteral("Tolva Account");

// The avatar: a tinted gradient circle with the person symbol, a light rim at the top and a
// faint shadow under it.
class Avatar final : public QWidget {
public:
    explicit Avatar(QWidget* parent) : QWidget(parent) {
        // The extra point of height makes room for the shadow, which would otherwise be cut off at
        // the circle's lower edge.
        setFixedSize(AccountMetrics::avatarSide, AccountMetrics::avatarSide + 1);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Read by paintEvent; whoever sets it must call update() to have it drawn.
    bool blue = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(0, 0, AccountMetrics::avatarSide, AccountMetrics::avatarSide);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, AccountMetrics::avatarShadowOpacity));
        // Painted first, so the opaque circle covers all but the thin edge that sticks out.
        painter.drawEllipse(circle.translated(0, AccountMetrics::avatarShadowOffset)
                                .adjusted(-AccountMetrics::avatarShadowRadius, -AccountMetrics::avatarShadowRadius,
                                          AccountMetrics::avatarShadowRadius, AccountMetrics::avatarShadowRadius));
        const QColor base(blue ? Style::SystemColor::blue : Style::SystemColor::gray);
        QLinearGradient fill(circle.topLeft(), circle.bottomLeft());
        fill.setColorAt(0, base.lighter(118));
        fill.setColorAt(1, base);
        painter.setBrush(fill);
        painter.drawEllipse(circle);
        // The gradient fades to nothing at the centre, so only the upper left part of the outline
        // catches light.
        QLinearGradient rim(circle.topLeft(), circle.center());
        rim.setColorAt(0, QColor::fromRgbF(1, 1, 1, AccountMetrics::avatarRimOpacity));
        rim.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QBrush(rim), AccountMetrics::avatarRim));
        // A pen is centred on its path, so half its width, 0.375 points, is taken off each side to
        // keep the whole stroke inside the circle.
        const double inset = AccountMetrics::avatarRim / 2;
        painter.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
        const double ratio = devicePixelRatioF();
        // Rendered in device pixels and marked with the ratio, so it stays sharp: at ratio 2 a 28
        // pixel image covers 14 points. Its corner lies at 15 - 7 = 8 points, which centres it.
        const int side = int(AccountMetrics::avatarSymbol * ratio);
        QImage symbol = Platform::SymbolImage::render(QStringLiteral("person.fill"), QSize(side, side), Qt::white);
        symbol.setDevicePixelRatio(ratio);
        const QPointF at = circle.center() - QPointF(AccountMetrics::avatarSymbol, AccountMetrics::avatarSymbol) / 2;
        painter.drawImage(at, symbol);
    }
};

// Takes the pixel ratio from the parent at the time of the call, so the parent must exist already.
// A width of 16 at ratio 2 renders 32 pixels, shown as 16 points and centred in the fixed column.
QLabel* symbolLabel(const QString& symbol, const QColor& color, int width, QWidget* parent) {
    auto* label = new QLabel(parent);
    const qreal ratio = parent->devicePixelRatioF();
    QImage image = Platform::SymbolImage::render(symbol, QSize(int(width * ratio), int(width * ratio)), color);
    image.setDevicePixelRatio(ratio);
    label->setPixmap(QPixmap::fromImage(image));
    label->setFixedWidth(AccountMetrics::featureSymbolWidth);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

QPushButton* linkButton(const QString& title, const QUrl& url, const InterfaceStyle& style, QWidget* parent) {
    auto* link = new QPushButton(title, parent);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    QFont font = ControlPainting::designFont(link->font(), AccountMetrics::calloutPointSize);
    font.setUnderline(true);
    link->setFont(font);
    link->setStyleSheet(
        QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }").arg(style.accentColor().name()));
    // The address is captured by value, since the reference passed in may be gone by the time of a
    // click. With the button as context, the connection ends with it.
    QObject::connect(link, &QPushButton::clicked, link, [url] { QDesktopServices::openUrl(url); });
    return link;
}

}  // namespace

// Builds the widgets once; later changes only go through refresh, which also fills in the first
// texts here.
AccountSettingsRow::AccountSettingsRow(AccountModel& account, QWidget* parent)
    : QWidget(parent), account_(account), avatar_(new Avatar(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, AccountMetrics::rowPadding, 0, AccountMetrics::rowPadding);
    layout->setSpacing(AccountMetrics::rowSpacing);
    layout->addWidget(avatar_, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout();
    lines->setSpacing(AccountMetrics::lineSpacing);
    title_ = new QLabel(this);
    // Keeps an address from being read as markup.
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(ControlPainting::designFont(title_->font(), AccountMetrics::namePointSize, QFont::Medium));
    title_->setMinimumWidth(0);
    // With its size hint ignored, the label takes the width the layout gives it. A long address
    // can't widen the row, and shortening the text doesn't set off another round of layout.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    caption_ = new InkLabel(accountTitle, InkLevel::secondary, AccountMetrics::captionPointSize, QFont::Normal, this);
    lines->addWidget(title_);
    lines->addWidget(caption_);
    layout->addLayout(lines, 1);
    connect(&account_, &AccountModel::changed, this, &AccountSettingsRow::refresh);
    refresh();
}

// The cast holds because the constructor makes avatar_ as an Avatar.
bool AccountSettingsRow::avatarIsBlue() const { return static_cast<Avatar*>(avatar_)->blue; }

void AccountSettingsRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // How much of the address fits depends on the width, so it is shortened anew from the full
    // text after each resize.
    refresh();
}

void AccountSettingsRow::refresh() {
    const auto& state = account_.state();
    static_cast<Avatar*>(avatar_)->blue = state.signedIn;
    avatar_->update();
    // A long address is shortened in its middle.
    const QString title = state.signedIn ? state.email : accountTitle;
    // Before the first layout the width may be no real measure, so at least 1 is passed; the
    // resize that follows corrects the text. The tooltip keeps the full address.
    title_->setText(title_->fontMetrics().elidedText(title, Qt::ElideMiddle, std::max(title_->width(), 1)));
    title_->setToolTip(state.signedIn ? plainToolTip(state.email) : QString());
    caption_->setText(state.signedIn ? accountTitle : QStringLiteral("Not signed in"));
}

// Voice leaves the switch for the last return, so every path returns a title; a feature added
// without its own case would be called Voice Input.
QString AccountFeatureRow::title(Feature feature) {
    switch (feature) {
    case Feature::relay: return QStringLiteral("Relay");
    case Feature::notifications: return QStringLiteral("Lock-Screen Notifications");
    case Feature::voice: break;
    }
    return QStringLiteral("Voice Input");
}

AccountFeatureRow::AccountFeatureRow(Feature feature, const InterfaceStyle& style, QWidget* parent) : QWidget(parent) {
    // Picks symbol and text together, so the two can't drift apart. Voice again takes the return
    // after the switch.
    const auto [symbol, description] = [&]() -> std::pair<QString, QString> {
        switch (feature) {
        case Feature::relay:
            return {QStringLiteral("icloud"), QStringLiteral("Reach your machines from your iPhone anywhere, not just "
                                                             "on the same network. End-to-end encrypted.")};
        case Feature::notifications:
            return {QStringLiteral("bell.badge"),
                    QStringLiteral("Know on your iPhone when an agent is waiting for you, finished or failed.")};
        case Feature::voice: break;
        }
        return {QStringLiteral("mic"),
                QStringLiteral("Talk to your agents instead of typing, in Chinese and English.")};
    }();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AccountMetrics::featureSpacing);
    layout->addWidget(symbolLabel(symbol, style.accentColor(), AccountMetrics::featureSymbolWidth - 4, this), 0,
                      Qt::AlignTop);
    auto* lines = new QVBoxLayout();
    lines->setSpacing(AccountMetrics::featureLineSpacing);
    auto* heading = new QLabel(title(feature), this);
    heading->setFont(ControlPainting::designFont(heading->font(), Style::Settings::titlePointSize));
    lines->addWidget(heading);
    lines->addWidget(
        new InkLabel(description, InkLevel::secondary, AccountMetrics::calloutPointSize, QFont::Normal, this));
    layout->addLayout(lines, 1);
}

AccountSettingsPane::AccountSettingsPane(AccountModel& account, SignIn signIn, Platform::UserDefaults& defaults,
                                         const InterfaceStyle& style, QWidget* parent)
    : SettingsForm(defaults, style, parent), account_(account), openSignIn_(std::move(signIn)), style_(style) {
    // Holds what depends on the sign-in state. The links are added to the form itself, so rebuild
    // can empty this widget without touching them.
    sections_ = new QWidget();
    auto* layout = new QVBoxLayout(sections_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Style::Settings::sectionSpacing);
    addContent(sections_);
    SettingsFormSection* links = addSection();
    auto* row = new QWidget();
    auto* linksLayout = new QHBoxLayout(row);
    linksLayout->setContentsMargins(0, 0, 0, 0);
    linksLayout->setSpacing(AccountMetrics::linkSpacing);
    linksLayout->addWidget(linkButton(QStringLiteral("Privacy Policy"), TolvaLinks::privacy(), style, row));
    linksLayout->addWidget(linkButton(QStringLiteral("Terms of Service"), TolvaLinks::terms(), style, row));
    linksLayout->addStretch();
    links->addRow(row);

    connect(&account_, &AccountModel::changed, this, &AccountSettingsPane::refresh);
    // Each activation while the page shows reloads the account.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && isVisible()) account_.reloadAccount();
    });
    rebuild();
}

void AccountSettingsPane::showEvent(QShowEvent* event) {
    SettingsForm::showEvent(event);
    // Does nothing while signed out, as the model returns early without a token.
    account_.reloadAccount();
}

// Replaces everything in sections_ with the layout for the current state. It runs from the
// constructor and from refresh when the state flips.
void AccountSettingsPane::rebuild() {
    // Deleted later and not at once, because a rebuild can be reached from a signal of one of
    // these very widgets. Only direct children are listed, as each takes its own children along.
    for (QWidget* old : sections_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) old->deleteLater();
    auto* layout = static_cast<QVBoxLayout*>(sections_->layout());
    // Must be set before the refresh at the end: that call compares it with the model, and an old
    // value would send it back into rebuild without end.
    signedInLayout_ = account_.state().signedIn;
    const auto section = [&](const QString& header) {
        auto* made = new SettingsFormSection(header, QString(), style_, sections_);
        made->setCandidate(candidate());
        layout->addWidget(made);
        return made;
    };
    if (!signedInLayout_) {
        SettingsFormSection* intro = section(QString());
        auto* heading = new QWidget();
        auto* lines = new QVBoxLayout(heading);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(AccountMetrics::introSpacing);
        auto* title = new QLabel(accountTitle, heading);
        title->setFont(ControlPainting::designFont(title->font(), AccountMetrics::headlinePointSize, QFont::DemiBold));
        lines->addWidget(title);
        lines->addWidget(
            new InkLabel(QStringLiteral("Tolva works fully without an account. Sign in to get more from your iPhone:"),
                         InkLevel::secondary, Style::Settings::titlePointSize, QFont::Normal, heading));
        intro->addRow(heading);
        for (const auto feature : {AccountFeatureRow::Feature::relay, AccountFeatureRow::Feature::notifications,
                                   AccountFeatureRow::Feature::voice})
            intro->addRow(new AccountFeatureRow(feature, style_));
        auto* footer = new QWidget();
        auto* footerLayout = new QHBoxLayout(footer);
        footerLayout->setContentsMargins(0, 0, 0, 0);
        footerLayout->addStretch();
        // The test is on the text as stored: only spaces still offer the button.
        if (!account_.server().isEmpty()) {
            signIn_ = new QPushButton(QStringLiteral("Sign In…"), footer);
            connect(signIn_, &QPushButton::clicked, this, [this] {
                // The function may be empty, and calling an empty std::function throws.
                if (openSignIn_) openSignIn_(this);
            });
            footerLayout->addWidget(signIn_);
        } else {
            comingSoon_ = new InkLabel(QStringLiteral("Coming Soon"), InkLevel::secondary,
                                       Style::Settings::titlePointSize, QFont::Normal, footer);
            footerLayout->addWidget(comingSoon_);
        }
        intro->addFooterWidget(footer);
        // The signed-out page has nothing to keep up to date, so the closing refresh is skipped.
        return;
    }
    SettingsFormSection* details = section(QStringLiteral("Account"));
    email_ = details->addLabeledValue(QStringLiteral("Email"), account_.state().email);
    SettingsFormSection* actions = section(QString());
    actions_ = new QWidget();
    auto* row = new QHBoxLayout(actions_);
    row->setContentsMargins(0, 0, 0, 0);
    signOut_ = new QPushButton(QStringLiteral("Sign Out"), actions_);
    // The click only starts the operation; when the model reports the signed-out state, refresh
    // swaps the page.
    connect(signOut_, &QPushButton::clicked, this, [this] { account_.signOut(); });
    row->addWidget(signOut_);
    row->addStretch();
    auto* spinner = new QProgressBar(actions_);
    // An empty range makes the bar show activity without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(Style::Spacing::large, Style::Spacing::large);
    progress_ = spinner;
    row->addWidget(spinner);
    delete_ = new QPushButton(QStringLiteral("Delete Account…"), actions_);
    delete_->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(QColor(Style::SystemColor::red).name()));
    connect(delete_, &QPushButton::clicked, this, &AccountSettingsPane::confirmDelete);
    row->addWidget(delete_);
    actions->addRow(actions_);
    error_ = new QLabel();
    // The text can be a message from the server, so it is shown as it is and never as markup.
    error_->setTextFormat(Qt::PlainText);
    error_->setFont(ControlPainting::designFont(error_->font(), AccountMetrics::calloutPointSize));
    QPalette palette = error_->palette();
    palette.setColor(QPalette::WindowText, ChatItemKit::statusColor(AgentStatus::failed));
    error_->setPalette(palette);
    error_->setWordWrap(true);
    // The label is made without a parent and gets one here. This has to come before refresh, which
    // uses the parent widget.
    actions->addRow(error_);
    refresh();
}

// Runs on every change of the model and picks between updating in place and building anew.
void AccountSettingsPane::refresh() {
    if (account_.state().signedIn != signedInLayout_) return rebuild();
    // The members below belong to the signed-in layout. After a sign-out they still point at
    // widgets set for deletion, so they must not be used.
    if (!signedInLayout_) return;
    // Blocks both buttons while any operation runs, so a second click can't start another; this
    // includes the reload that showing the page sets off.
    actions_->setEnabled(!account_.isBusy());
    progress_->setVisible(account_.isBusy());
    const auto& error = account_.error();
    error_->setText(error.value_or(QString()));
    // The widget around the label is hidden along with it.
    error_->parentWidget()->setVisible(error.has_value());
    error_->setVisible(error.has_value());
}

// Deletion starts only from the answer to the alert, never from the click itself.
void AccountSettingsPane::confirmDelete() {
    const Alert alert{
        .title = QStringLiteral("Delete your Tolva account?"),
        .message = QStringLiteral("Your iPhones and machines are removed from the account and the relay stops.") +
                   u' ' + QStringLiteral("Everything that works without an account stays as it is."),
        .buttons = {{QStringLiteral("Delete Account"), AlertButton::Role::destructive},
                    {QStringLiteral("Cancel"), AlertButton::Role::cancel}},
    };
    // The answer comes later, when the model may be gone, so the callback holds a QPointer that
    // turns null with it and doesn't capture the pane. Button 0 is Delete Account, the first in
    // the list above; changing that order means changing the test too.
    AlertPresenter::current().present(window(), alert, [account = QPointer(&account_)](const AlertAnswer& answer) {
        if (answer.button == 0 && account) account->deleteAccount();
    });
}
