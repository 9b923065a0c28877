/*
 * Builds a dialog that signs in through a web provider or with an e-mailed code and closes when
 * the account model turns to signed in. The busy flag, the error, the server and the list of
 * sign-in methods live in the model; its changed signal runs refresh(), which sets what is shown
 * and enabled. The sheet itself keeps codeSent_, which moves the form on from the address to the
 * code, and methodLoad_, which tells the newest request for the methods from older ones.
 */
#include "Tolva/Account/SignInSheet.h"

#include "Platform/Async/FutureWatch.h"
#include "Platform/Desktop/WebSignIn.h"
#include "Tolva/Account/AccountMetrics.h"
#include "Tolva/Account/AccountModel.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Style.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {

QString providerTitle(Account::SignInProvider provider) {
    return provider == Account::SignInProvider::google ? QStringLiteral("Continue with Google")
                                                       : QStringLiteral("Continue with GitHub");
}

QFrame* rule(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

}  // namespace

SignInSheet::SignInSheet(const AppInfo& info, AccountModel& account, Platform::WebSignIn& webSignIn, QWidget* parent)
    : QDialog(parent), info_(info), account_(account), webSignIn_(webSignIn) {
    setWindowModality(Qt::WindowModal);
    setFixedWidth(AccountMetrics::sheetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(AccountMetrics::sheetPadding, AccountMetrics::sheetPadding, AccountMetrics::sheetPadding,
                               AccountMetrics::sheetPadding);
    layout->setSpacing(AccountMetrics::sheetSpacing);

    auto* title = new QLabel(QStringLiteral("Sign In to Tolva"), this);
    title->setFont(ControlPainting::designFont(title->font(), AccountMetrics::sheetTitlePointSize, QFont::Bold));
    layout->addWidget(title);

    providers_ = new QWidget(this);
    auto* providerLayout = new QVBoxLayout(providers_);
    providerLayout->setContentsMargins(0, 0, 0, 0);
    providerLayout->setSpacing(AccountMetrics::providerSpacing);
    for (const Account::SignInProvider provider : Account::signInProviders) {
        auto* button = new QPushButton(providerTitle(provider), providers_);
        // Push buttons in a QDialog are auto-default, so without this Return in a field could also
        // click a provider.
        button->setAutoDefault(false);
        button->setMinimumHeight(AccountMetrics::providerButtonHeight);
        // refresh() looks this text up in the model's list of methods to decide whether the button
        // shows.
        button->setProperty("provider", rawValue(provider));
        connect(button, &QPushButton::clicked, this, [this, provider] {
            // Fetched at each click, as the server can be edited while the sheet is open. Without
            // a client the click does nothing.
            const auto client = account_.client();
            if (!client) return;
            const QString scheme = account_.urlScheme();
            // Not tied to the sheet: the callback reaches the model even after it closed.
            Platform::whenFinished(webSignIn_.authenticate(client->signInURL(provider, scheme), scheme), &account_,
                                   [account = &account_](const Platform::WebSignIn::Result& result) {
                                       if (result) return void(account->completeSignIn(*result));
                                       // Failures go into the model, where refresh() reads them,
                                       // so this needs no living sheet.
                                       account->setError(result.error() == Platform::WebSignIn::Failure::cancelled
                                                             ? QStringLiteral("Sign-in was canceled.")
                                                             : QStringLiteral("Couldn't open the sign-in window."));
                                   });
        });
        providerButtons_ << button;
        providerLayout->addWidget(button);
    }
    auto* separator = new QWidget(providers_);
    auto* separatorLayout = new QHBoxLayout(separator);
    separatorLayout->setContentsMargins(0, 0, 0, 0);
    separatorLayout->addWidget(rule(separator), 1);
    separatorLayout->addWidget(new InkLabel(QStringLiteral("or"), InkLevel::secondary,
                                            AccountMetrics::captionTextPointSize, QFont::Normal, separator));
    separatorLayout->addWidget(rule(separator), 1);
    providerLayout->addWidget(separator);
    layout->addWidget(providers_);

    layout->addWidget(new InkLabel(QStringLiteral("We'll email you a code. No password needed."), InkLevel::secondary,
                                   Style::Settings::titlePointSize, QFont::Normal, this));

    auto* form = new QFormLayout();
    email_ = new QLineEdit(this);
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    connect(email_, &QLineEdit::returnPressed, this, &SignInSheet::sendCode);
    form->addRow(QStringLiteral("Email"), email_);
    code_ = new QLineEdit(this);
    codeLabel_ = new QLabel(QStringLiteral("Code"), this);
    connect(code_, &QLineEdit::returnPressed, this, &SignInSheet::signIn);
    form->addRow(codeLabel_, code_);
    // In other environments the field isn't created, which is why refresh() tests server_ before
    // use.
    if (info_.environment == AppEnvironment::dev) {
        server_ = new QLineEdit(account_.server(), this);
        server_->setPlaceholderText(QStringLiteral("https://"));
        // textEdited comes from the user's typing and not from setText(), so refresh() can write
        // the field without setting the server again. Each edit asks for the methods anew, since
        // they come from the client.
        connect(server_, &QLineEdit::textEdited, this, [this](const QString& text) {
            account_.setServer(text);
            loadSignInMethods();
        });
        form->addRow(QStringLiteral("Server"), server_);
    }
    layout->addLayout(form);

    error_ = new QLabel(this);
    // Shows an error that contains markup characters as written, where the label might otherwise
    // take it for rich text.
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setFont(ControlPainting::designFont(error_->font(), AccountMetrics::calloutPointSize));
    QPalette palette = error_->palette();
    palette.setColor(QPalette::WindowText, QColor(Style::SystemColor::red));
    error_->setPalette(palette);
    layout->addWidget(error_);

    auto* buttons = new QHBoxLayout();
    auto* spinner = new QProgressBar(this);
    // An empty range of 0 to 0 makes the bar a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(Style::Spacing::large, Style::Spacing::large);
    spinner_ = spinner;
    buttons->addWidget(spinner_);
    buttons->addStretch();
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    sendCode_ = new QPushButton(QStringLiteral("Send Code"), this);
    sendAgain_ = new QPushButton(QStringLiteral("Send Again"), this);
    signIn_ = new QPushButton(QStringLiteral("Sign In"), this);
    // Return belongs to the fields, which run their action whatever the buttons allow.
    for (QPushButton* button : {cancel_, sendCode_, sendAgain_, signIn_}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(sendCode_, &QPushButton::clicked, this, &SignInSheet::sendCode);
    connect(sendAgain_, &QPushButton::clicked, this, &SignInSheet::sendCode);
    connect(signIn_, &QPushButton::clicked, this, &SignInSheet::signIn);
    layout->addLayout(buttons);

    connect(email_, &QLineEdit::textChanged, this, &SignInSheet::refresh);
    connect(code_, &QLineEdit::textChanged, this, &SignInSheet::refresh);
    connect(&account_, &AccountModel::changed, this, &SignInSheet::refresh);
    // Only a change to signed in while the sheet is open closes it.
    connect(&account_, &AccountModel::stateChanged, this, [this] {
        // accept() emits finished as well, so the web sign-in's cancel() below also runs after a
        // success.
        if (account_.state().signedIn) accept();
    });
    // Closing the sheet ends a web sign-in still waiting.
    connect(this, &QDialog::finished, this, [this] { webSignIn_.cancel(); });
    // Both calls come last because refresh() touches nearly all the widgets created above, and
    // setting the methods may already lead to it.
    loadSignInMethods();
    refresh();
}

SignInSheet::~SignInSheet() = default;

QList<QPushButton*> SignInSheet::providerButtons() const {
    QList<QPushButton*> shown;
    // isHidden() tells only whether the button itself was hidden. isVisible() would be false for
    // each button while the sheet or providers_ is hidden, so refresh(), which runs before the
    // first show, would hide the group and never bring it back.
    for (QPushButton* button : providerButtons_)
        if (!button->isHidden()) shown << button;
    return shown;
}

void SignInSheet::loadSignInMethods() {
    // If load 5 answers after load 6 has started, it finds methodLoad_ at 6 and is dropped. The
    // number rises before the client is tested, so that losing the client also voids requests
    // under way.
    const quint64 load = ++methodLoad_;
    const auto client = account_.client();
    if (!client) return account_.setSignInMethods({});
    Platform::whenFinished(client->signInMethods(), this,
                           [this, load](const AccountClient::Result<QStringList>& methods) {
                               // A newer load took over.
                               if (load != methodLoad_) return;
                               // A failed request counts as an empty list: the provider buttons
                               // disappear and the e-mail form remains.
                               account_.setSignInMethods(methods ? *methods : QStringList());
                           });
}

void SignInSheet::sendCode() {
    // The watch is tied to the model, so the answer can come after the sheet is gone; self must be
    // tested before a member is touched.
    QPointer self(this);
    Platform::whenFinished(account_.sendCode(AccountModel::trimmingSpaces(email_->text())), &account_, [self, this] {
        // Success is read from the model's error. After a failed first send codeSent_ stays false
        // and the address can still be corrected.
        if (self && !account_.error()) {
            // exchange() returns the old value: false on the first send, so first is true; true on
            // Send Again, which leaves the focus alone. refresh() has to run before the focus
            // moves, because it shows the code field.
            const bool first = !std::exchange(codeSent_, true);
            refresh();
            // The e-mail field is off now; the code is what comes next.
            if (first) code_->setFocus();
        }
    });
}

void SignInSheet::signIn() {
    if (!account_.client()) return;
    account_.signIn(AccountModel::trimmingSpaces(email_->text()), code_->text());
}

void SignInSheet::refresh() {
    for (QPushButton* button : providerButtons_)
        button->setHidden(!account_.signInMethods().contains(button->property("provider").toString()));
    // Must follow the loop above, as providerButtons() reads the flags just set. With no provider
    // left, the "or" line goes too.
    providers_->setHidden(providerButtons().isEmpty());
    const bool busy = account_.isBusy();
    for (QPushButton* button : providerButtons_) button->setEnabled(!busy);
    // Once a code is sent the address is locked, so Send Again and Sign In read the same text.
    email_->setEnabled(!codeSent_);
    codeLabel_->setVisible(codeSent_);
    code_->setVisible(codeSent_);
    const auto& error = account_.error();
    error_->setText(error.value_or(QString()));
    error_->setVisible(error.has_value());
    spinner_->setVisible(busy);
    sendCode_->setVisible(!codeSent_);
    // An '@' anywhere is enough: "ann@x" turns the button on, "ann" leaves it off.
    sendCode_->setEnabled(!busy && email_->text().contains('@'));
    sendAgain_->setVisible(codeSent_);
    sendAgain_->setEnabled(!busy);
    signIn_->setVisible(codeSent_);
    // Spaces around the code don't count towards the length, so " 12 " counts as 2; longer input
    // passes too.
    signIn_->setEnabled(!busy && AccountModel::trimmingSpaces(code_->text()).size() >= AccountMetrics::codeLength);
    // Picks up a server set elsewhere. Writing only on a difference matters while the user types,
    // as setText() moves the cursor to the end.
    if (server_ && server_->text() != account_.server()) server_->setText(account_.server());
}
