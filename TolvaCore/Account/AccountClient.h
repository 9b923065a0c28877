#pragma once

#include "TolvaCore/Account/AccountRecords.h"
#include "TolvaCore/Account/MultipartForm.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <expected>
#include <optional>

// The client of the account back end: requests under "v1/" of one server address, sent by the
// application's network manager. It keeps no state, so any number of requests may run; the
// session token goes in with each request that needs it and is never kept, logged or shown.
// Main thread only.
class AccountClient {
public:
    template <class T>
    using Result = std::expected<T, Account::Failure>;
    struct Answer {
        int status;
        QByteArray body;
        QList<QNetworkReply::RawHeaderPair> headers;
    };

    static constexpr std::chrono::seconds requestTimeout{20};
    static constexpr std::chrono::seconds uploadTimeout{90};
    // The most an answer may hold; a longer one is given up as it arrives.
    static constexpr qint64 answerLimit = qint64(8) << 20;
    static constexpr qsizetype promptLimit = 1000;

    AccountClient(QUrl server, QNetworkAccessManager& network);
    const QUrl& server() const { return server_; }

    // The core request. `path` is its segments after the server's path, each one segment
    // whatever it holds ("/" included); "", "." and ".." are refused unsent.
    QFuture<std::expected<Answer, Account::Error>> request(const QByteArray& method, const QStringList& path,
                                                           const std::optional<QString>& token,
                                                           const std::optional<nlohmann::json>& body = {},
                                                           const std::optional<MultipartForm>& form = {}) const;
    // The new session token of a sign-in's answer.
    static std::expected<QString, Account::Error> sessionToken(const Answer& answer);

    QFuture<Result<void>> sendCode(const QString& email) const;
    QFuture<Result<QString>> signIn(const QString& email, const QString& otp) const;
    QFuture<Result<QString>> verifyOneTimeToken(const QString& code) const;
    QFuture<Result<QStringList>> signInMethods() const;
    QFuture<Result<void>> signOut(const QString& token) const;
    QFuture<Result<Account::Me>> me(const QString& token) const;
    QFuture<Result<Account::Record>> account(const QString& token) const;
    QFuture<Result<void>> deleteAccount(const QString& token) const;
    QFuture<Result<Account::Transcription>> transcribe(const QByteArray& audio, const std::optional<QString>& language,
                                                       const std::optional<QString>& prompt,
                                                       const QString& token) const;
    QFuture<Result<Account::RegisteredMachine>> registerMachine(const QString& name, const QString& publicKey,
                                                                const QString& token) const;
    QFuture<Result<QList<Account::Device>>> devices(const QString& token) const;
    QFuture<Result<void>> deleteDevice(const QString& id, const QString& token) const;

    // The web sign-in's start page for a provider, to come back to `scheme`.
    QUrl signInURL(Account::SignInProvider provider, const QString& scheme) const;
    // The code of a web sign-in's callback address.
    static std::expected<QString, Account::SocialSignInError> signInCode(const QUrl& callback);

    // The request address of `path` under `server`.
    static std::optional<QUrl> address(const QUrl& server, const QStringList& path);

private:
    QUrl server_;
    QPointer<QNetworkAccessManager> network_;
};
