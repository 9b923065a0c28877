#pragma once

#include "TolvaUI/Settings/SettingsForm.h"

#include <QPointer>
#include <QWidget>

#include <functional>

#include <QLabel>
#include <QPushButton>

class AccountModel;
class InterfaceStyle;

// The account's entry in the settings window's list: an avatar, blue while signed in and
// gray while signed out, and two lines saying who is signed in.
class AccountSettingsRow final : public QWidget {
    Q_OBJECT
public:
    AccountSettingsRow(AccountModel& account, QWidget* parent = nullptr);

    QLabel* title() const { return title_; }
    QLabel* caption() const { return caption_; }
    bool avatarIsBlue() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    AccountModel& account_;
    QWidget* avatar_;
    QLabel* title_;
    QLabel* caption_;
};

// One of the three things an account adds: its symbol, title and description.
class AccountFeatureRow final : public QWidget {
    Q_OBJECT
public:
    enum class Feature { relay, notifications, voice };
    AccountFeatureRow(Feature feature, const InterfaceStyle& style, QWidget* parent = nullptr);
    static QString title(Feature feature);
};

// The account's settings page: signed out, what an account adds and a way to sign in;
// signed in, the address, signing out and deleting the account; the legal links under both.
// The account reloads while the page shows and each time the application becomes active.
class AccountSettingsPane final : public SettingsForm {
    Q_OBJECT
public:
    // Opens the sign-in sheet over the page.
    using SignIn = std::function<void(QWidget* over)>;

    AccountSettingsPane(AccountModel& account, SignIn signIn, Platform::UserDefaults& defaults,
                        const InterfaceStyle& style, QWidget* parent = nullptr);

    QPushButton* signInButton() const { return signIn_; }
    QLabel* comingSoon() const { return comingSoon_; }
    QPushButton* signOutButton() const { return signOut_; }
    QPushButton* deleteButton() const { return delete_; }
    QWidget* progress() const { return progress_; }
    QLabel* errorText() const { return error_; }
    QLabel* emailValue() const { return email_; }
    void confirmDelete();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void refresh();

    AccountModel& account_;
    SignIn openSignIn_;
    const InterfaceStyle& style_;
    bool signedInLayout_ = false;
    QWidget* sections_ = nullptr;
    QPointer<QPushButton> signIn_;
    QPointer<QLabel> comingSoon_;
    QPointer<QPushButton> signOut_;
    QPointer<QPushButton> delete_;
    QPointer<QWidget> actions_;
    QPointer<QWidget> progress_;
    QPointer<QLabel> error_;
    QPointer<QLabel> email_;
};
