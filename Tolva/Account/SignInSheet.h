#pragma once

#include "TolvaCore/AppInfo.h"

#include <QDialog>

class AccountModel;
class QLabel;
class QLineEdit;
class QPushButton;
namespace Platform {
class WebSignIn;
}

// The sheet that signs the user in, by a code sent by e-mail or in the browser with the
// providers the server offers; development builds also take the server's address. It closes
// itself once the account is signed in. Present it window-modal over the page that asks.
class SignInSheet final : public QDialog {
    Q_OBJECT
public:
    SignInSheet(const AppInfo& info, AccountModel& account, Platform::WebSignIn& webSignIn, QWidget* parent = nullptr);
    ~SignInSheet() override;

    QList<QPushButton*> providerButtons() const;
    QLineEdit* emailField() const { return email_; }
    QLineEdit* codeField() const { return code_; }
    QLineEdit* serverField() const { return server_; }
    QPushButton* sendCodeButton() const { return sendCode_; }
    QPushButton* sendAgainButton() const { return sendAgain_; }
    QPushButton* signInButton() const { return signIn_; }
    QPushButton* cancelButton() const { return cancel_; }
    bool codeSent() const { return codeSent_; }

private:
    void loadSignInMethods();
    void sendCode();
    void signIn();
    void refresh();

    AppInfo info_;
    AccountModel& account_;
    Platform::WebSignIn& webSignIn_;
    bool codeSent_ = false;
    quint64 methodLoad_ = 0;
    QWidget* providers_;
    QList<QPushButton*> providerButtons_;
    QLineEdit* email_;
    QLineEdit* code_;
    QLabel* codeLabel_;
    QLineEdit* server_ = nullptr;
    QLabel* error_;
    QWidget* spinner_;
    QPushButton* cancel_;
    QPushButton* sendCode_;
    QPushButton* sendAgain_;
    QPushButton* signIn_;
};
