// The account's row and page in the settings window, signed out and in, and the sign-in
// sheet's providers and buttons; pictures go to TOLVA_SCREENSHOTS when it names a folder.

#include "TestSupport/FakeMainExecutor.h"
#include "Platform/Desktop/WebSignIn.h"
#include "TestSupport/Patience.h"
#include "Terminal/Surface/TerminalSessions.h"
#include "Tolva/Account/AccountModel.h"
#include "Tolva/Account/AccountSettingsPane.h"
#include "Tolva/Account/SignInSheet.h"
#include "AccountTesting.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using AccountTesting::development;

// Without the variable nothing is drawn or written, so an ordinary run leaves no pictures behind.
// The result of the save is ignored, so a picture that cannot be written does not change a test's
// outcome.
void keep(QWidget& widget, const QString& name) {
    const QString folder = qEnvironmentVariable("TOLVA_SCREENSHOTS");
    if (!folder.isEmpty()) widget.grab().save(folder + '/' + name + ".png");
}

// googletest builds a new object of this class for each test, so stored sessions and server
// addresses do not carry over. The base supplies the defaults, keychain, network and scripted back
// end; being a base, it is built before the members below and destroyed after them.
class AccountViews : public ::testing::Test, public AccountTesting::Surroundings {
protected:
    // The model works on the fixture's own stores, so whatever it should find at its start, such
    // as a saved session, has to be in place before this call.
    std::unique_ptr<AccountModel> model() {
        return std::make_unique<AccountModel>(development,
                                              AccountModel::Sources{defaults, keychain, network, terminals});
    }
    TerminalSessions terminals{nullptr};
    Platform::FakeMainExecutor executor;
    // The opener reports success without opening a browser, so a sign-in that has begun stays
    // waiting until the test ends it.
    Platform::WebSignIn webSignIn{executor, [](const QUrl&) { return true; }};
};

}  // namespace

TEST_F(AccountViews, RowAndPageSignedOut) {
    const auto account = model();
    // The page goes by whether the server text is empty and does not trim it: three spaces already
    // bring the button, while "" brings the "Coming Soon" text. One of the two is there in each
    // case.
    const struct {
        const char* server;
        bool button;
    } cases[] = {{"", false}, {"   ", true}, {"https://a.test", true}};
    for (const auto& c : cases) {
        account->setServer(c.server);
        int asked = 0;
        // A new page per case, made after the server is set, so what is checked is the state it is
        // built in and not a later update.
        AccountSettingsPane pane(*account, [&](QWidget*) { ++asked; }, defaults, InterfaceStyle::shared());
        pane.resize(620, 640);
        pane.show();
        EXPECT_EQ(pane.signInButton() != nullptr, c.button) << c.server;
        EXPECT_EQ(pane.comingSoon() != nullptr, !c.button) << c.server;
        // EXPECT_EQ lets the test go on after a mismatch, so the pointer is tested again before it
        // is used.
        if (pane.comingSoon()) {
            EXPECT_EQ(pane.comingSoon()->text(), "Coming Soon");
        }
        if (pane.signInButton()) {
            EXPECT_EQ(pane.signInButton()->text(), "Sign In…");
            QTest::mouseClick(pane.signInButton(), Qt::LeftButton);
            // The page does not sign in by itself; a click calls the function it was given, once.
            EXPECT_EQ(asked, 1);
        }
        if (!c.button) keep(pane, "account-pane-signed-out");
    }
    // The server is still the last case's address here, so the row must say "Not signed in" even
    // when signing in is possible.
    AccountSettingsRow row(*account);
    row.resize(220, 40);
    row.show();
    EXPECT_EQ(row.title()->text(), "Tolva Account");
    EXPECT_EQ(row.caption()->text(), "Not signed in");
    EXPECT_FALSE(row.avatarIsBlue());
    keep(row, "account-row-signed-out");
}

TEST_F(AccountViews, RowAndPageSignedIn) {
    const QString email = QStringLiteral("ada.lovelace.with.a.long.address@analytical-engines.example.test");
    saveSession("t", email);
    // The reply's email, "e", differs from the saved one on purpose of the check below: the page
    // is expected to go on showing the saved address after the reload.
    backEnd.on("GET v1/account", {200, R"({"user":{"id":"u","email":"e","name":"n"}})"});
    backEnd.on("DELETE v1/account", {403, R"({"message":"Deleting is paused for now."})"});
    const auto account = model();
    AccountSettingsPane pane(*account, [](QWidget*) {}, defaults, InterfaceStyle::shared());
    pane.resize(620, 420);
    pane.show();
    // Shown, the page reloads the account.
    ASSERT_TRUE(Testing::eventually([&] { return backEnd.routes().contains("GET v1/account") && !account->isBusy(); }));
    ASSERT_TRUE(pane.emailValue());
    EXPECT_EQ(pane.emailValue()->text(), email);
    EXPECT_EQ(pane.deleteButton()->text(), "Delete Account…");
    // A refused deletion leaves the page signed in with the text under the buttons.
    account->deleteAccount();
    // First the refusal must have arrived, then the model must be idle; reading the page before
    // both could catch it halfway.
    ASSERT_TRUE(Testing::eventually([&] { return account->error().has_value(); }));
    ASSERT_TRUE(Testing::eventually([&] { return !account->isBusy(); }));
    EXPECT_TRUE(pane.errorText()->isVisible());
    // The text is the message of the 403 reply, word for word.
    EXPECT_EQ(pane.errorText()->text(), "Deleting is paused for now.");
    keep(pane, "account-pane-signed-in");

    AccountSettingsRow row(*account);
    // At 220 pixels the long address cannot fit, which forces the shortening checked below. A
    // wider row could show it whole and have no ellipsis.
    row.resize(220, 40);
    row.show();
    EXPECT_TRUE(row.avatarIsBlue());
    // Signed in, the address takes the title and "Tolva Account" moves down to the caption.
    EXPECT_EQ(row.caption()->text(), "Tolva Account");
    // Shortened in its middle.
    EXPECT_TRUE(row.title()->text().contains(QChar(0x2026)));
    // Both ends survive the cut, so the name and the end of the domain stay readable.
    EXPECT_TRUE(row.title()->text().startsWith("ada"));
    EXPECT_TRUE(row.title()->text().endsWith("test"));
    keep(row, "account-row-signed-in");

    QTest::mouseClick(pane.signOutButton(), Qt::LeftButton);
    // The same page object must follow the model: once the session is gone, it offers the sign-in
    // button again without being rebuilt.
    ASSERT_TRUE(Testing::eventually([&] { return !account->state().signedIn; }));
    EXPECT_TRUE(Testing::eventually([&] { return pane.signInButton() != nullptr; }));
}

TEST_F(AccountViews, SignInSheetOffersTheServersProvidersAndEnablesItsButtons) {
    // Three methods are listed but two buttons are expected: passkey gets none. The buttons also
    // keep the sheet's order, Google before GitHub, although the reply names github first.
    backEnd.on("GET v1/sign-in-methods", {200, R"({"methods":["github","passkey","google"]})"});
    backEnd.on("POST v1/auth/email-otp/send-verification-otp", {200, ""});
    const auto account = model();
    // The address must be set before the sheet is made, since making a sheet already asks the
    // server for its methods.
    account->setServer(backEnd.address());
    SignInSheet sheet(development, *account, webSignIn);
    sheet.show();
    ASSERT_TRUE(Testing::eventually([&] { return sheet.providerButtons().size() == 2; }));
    EXPECT_EQ(sheet.providerButtons()[0]->text(), "Continue with Google");
    EXPECT_EQ(sheet.providerButtons()[1]->text(), "Continue with GitHub");
    ASSERT_TRUE(sheet.serverField());

    const struct {
        const char* email;
        bool sendCode;
    } emails[] = {{"ada", false}, {"  ada@example.test  ", true}};
    // Spaces around an address do not count against it. The valid case comes last because its text
    // stays in the field and is what gets sent below.
    for (const auto& c : emails) {
        sheet.emailField()->setText(c.email);
        EXPECT_EQ(sheet.sendCodeButton()->isEnabled(), c.sendCode) << c.email;
    }
    keep(sheet, "sign-in-sheet");
    sheet.activateWindow();
    // A field gets the keyboard focus only in an active window, so the focus check further down
    // depends on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    sheet.emailField()->setFocus();
    QTest::keyClick(sheet.emailField(), Qt::Key_Return);
    ASSERT_TRUE(Testing::eventually([&] { return sheet.codeSent(); }));
    EXPECT_TRUE(Testing::eventually([&] { return sheet.codeField()->hasFocus(); }))
        << "the code is typed next, not the server";
    EXPECT_EQ(nlohmann::json::parse(backEnd.requests().last().body.toStdString())["email"], "ada@example.test");
    // Once a code is on its way the address is locked, and "send again" takes the place of the
    // first send button.
    EXPECT_FALSE(sheet.emailField()->isEnabled());
    EXPECT_TRUE(sheet.codeField()->isVisible());
    EXPECT_TRUE(sheet.sendAgainButton()->isVisible());
    EXPECT_FALSE(sheet.sendCodeButton()->isVisible());
    const struct {
        const char* code;
        bool signIn;
    } codes[] = {{"12345", false}, {" 123456 ", true}, {"\t12345 ", false}};
    // The code is trimmed before its length counts: " 123456 " leaves six digits and enables the
    // button, while "\t12345 " has seven characters but leaves five digits and does not.
    for (const auto& c : codes) {
        sheet.codeField()->setText(c.code);
        EXPECT_EQ(sheet.signInButton()->isEnabled(), c.signIn) << c.code;
    }

    // A server that offers neither provider shows none.
    backEnd.on("GET v1/sign-in-methods", {200, R"({"methods":["passkey"]})"});
    // This sheet is never shown; the second request counted below comes from its construction.
    SignInSheet plain(development, *account, webSignIn);
    ASSERT_TRUE(Testing::eventually([&] { return backEnd.routes().count("GET v1/sign-in-methods") == 2; }));
    // The model is shared with the first sheet and holds the earlier list until the new reply is
    // in. Without this wait the check for no buttons could be made against the wrong list.
    ASSERT_TRUE(Testing::eventually([&] { return account->signInMethods() == QStringList{"passkey"}; }));
    EXPECT_TRUE(plain.providerButtons().isEmpty());

    // Closing the browser's window is a cancel.
    backEnd.on("GET v1/sign-in-methods", {200, R"({"methods":["google"]})"});
    SignInSheet web(development, *account, webSignIn);
    ASSERT_TRUE(Testing::eventually([&] { return web.providerButtons().size() == 1; }));
    QTest::mouseClick(web.providerButtons()[0], Qt::LeftButton);
    EXPECT_TRUE(webSignIn.isWaiting());
    // Rejecting the sheet while the browser sign-in is waiting must end the wait, and the outcome
    // reaches the model as its error text.
    web.reject();
    ASSERT_TRUE(Testing::eventually([&] { return account->error() == "Sign-in was canceled."; }));
}
