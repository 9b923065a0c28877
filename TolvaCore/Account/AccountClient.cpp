/*
 * Talks to the account server over HTTP and hands back typed results as futures. An operation
 * names its path, token and body and passes them to request(), which sends them and yields either
 * a raw answer or an error. Small adapters then turn that answer into a record, a session token or
 * plain success, and pass errors on untouched. Failures travel as values in the result, so callers
 * look there for network, server and decoding errors alike. For sign-in through a browser,
 * signInURL and signInCode only build and read addresses and send nothing.
 */
#include "TolvaCore/Account/AccountClient.h"

#include "Platform/Async/FutureWatch.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QUuid>
#include <QUrlQuery>

using Account::Error;

// The network manager is borrowed, not owned, and sends the requests of this client.
AccountClient::AccountClient(QUrl server, QNetworkAccessManager& network)
    : server_(std::move(server)), network_(&network) {}

// Appends percent-encoded segments to the server's own path: "/base/" with "v1" and "me" gives
// "/base/v1/me". A slash inside a segment is encoded too, so the id "a/b" becomes "a%2Fb" and
// stays one segment. Gives nothing if a segment is empty or a dot segment.
std::optional<QUrl> AccountClient::address(const QUrl& server, const QStringList& path) {
    QString joined = server.path(QUrl::FullyEncoded);
    if (joined.endsWith('/')) joined.chop(1);
    for (const QString& segment : path) {
        // One segment each: an id can't climb out of its place in the path.
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) return std::nullopt;
        joined += '/' + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    }
    QUrl url = server;
    // The path is already encoded. Tolerant mode keeps its percent sequences, where decoded mode
    // would encode the percent sign again and turn "%2F" into "%252F".
    url.setPath(joined, QUrl::TolerantMode);
    return url;
}

namespace {

// The first 200 bytes of a failed answer as text, cut sequences replaced.
QString shortMessage(const QByteArray& body) {
    // Stateless, so a character cut in half at byte 200 is replaced at once and not held back for
    // input that never comes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return decoder.decode(body.left(200));
}

// Prefers the "message" string of a JSON object. Any other body, such as an HTML page, a list or
// an object whose message is a number, falls back to its shortened text.
QString errorMessage(const QByteArray& body) {
    const auto parsed = JsonCoding::parse(body);
    if (parsed && parsed->is_object()) {
        const auto message = parsed->find("message");
        if (message != parsed->end() && message->is_string()) return message->get<QString>();
    }
    return shortMessage(body);
}

// A body that isn't JSON and JSON of the wrong shape both come back as an error of the result, so
// a successful status alone doesn't make the operation succeed.
template <class T>
AccountClient::Result<T> decoded(const AccountClient::Answer& answer) {
    const auto parsed = JsonCoding::parse(answer.body);
    if (!parsed) return std::unexpected(parsed.error());
    auto value = JsonCoding::decode<T>(*parsed);
    if (!value) return std::unexpected(value.error());
    return std::move(*value);
}

// Turns the core request's answer into an operation's result.
template <class T, class Read>
QFuture<AccountClient::Result<T>> answered(QFuture<std::expected<AccountClient::Answer, Error>> request, Read read) {
    // Runs where the request's future is fulfilled, or immediately if it already is, without a
    // detour through a thread pool.
    return request.then(QtFuture::Launch::Sync,
                        [read](const std::expected<AccountClient::Answer, Error>& answer) -> AccountClient::Result<T> {
                            // A failed request skips read, so the readers only ever see answers
                            // with a 2xx status.
                            if (!answer) return std::unexpected(answer.error());
                            return read(*answer);
                        });
}

template <class T>
QFuture<AccountClient::Result<T>> record(QFuture<std::expected<AccountClient::Answer, Error>> request) {
    return answered<T>(std::move(request), [](const AccountClient::Answer& answer) { return decoded<T>(answer); });
}

// For operations where the status says it all: the body is not even parsed, so an empty or odd one
// still counts as success.
QFuture<AccountClient::Result<void>> nothing(QFuture<std::expected<AccountClient::Answer, Error>> request) {
    return answered<void>(std::move(request),
                          [](const AccountClient::Answer&) { return AccountClient::Result<void>(); });
}

// The token comes from a header and not from the body, so a 2xx answer without that header is
// still a failure.
QFuture<AccountClient::Result<QString>> newToken(QFuture<std::expected<AccountClient::Answer, Error>> request) {
    return answered<QString>(std::move(request),
                             [](const AccountClient::Answer& answer) -> AccountClient::Result<QString> {
                                 auto token = AccountClient::sessionToken(answer);
                                 if (!token) return std::unexpected(token.error());
                                 return *token;
                             });
}

struct Methods {
    QStringList methods;
};
// Found by the JSON library through its argument type when Methods is decoded; a wrong shape is
// reported by throwing.
void from_json(const nlohmann::json& in, Methods& methods) {
    JsonCoding::expectObject(in, "methods");
    const nlohmann::json& list = in.at("methods");
    if (!list.is_array()) throw JsonCoding::Failure("member \"methods\" is not a list");
    for (const nlohmann::json& method : list) methods.methods << method.get<QString>();
}

}  // namespace

// Callers pass a JSON body, a form or neither. The future is fulfilled once, from the reply's
// finished signal, or is already finished if nothing could be sent. Any status outside 200 to 299
// becomes an error here, so the adapters need not check it.
QFuture<std::expected<AccountClient::Answer, Error>>
AccountClient::request(const QByteArray& method, const QStringList& path, const std::optional<QString>& token,
                       const std::optional<nlohmann::json>& body, const std::optional<MultipartForm>& form) const {
    using Outcome = std::expected<Answer, Error>;
    const auto url = address(server_, path);
    // A refused path gives a finished future holding the error, so callers handle it like any
    // other failure and nothing is sent.
    if (!url)
        return Platform::finished<Outcome>(std::unexpected(Error::network(QStringLiteral("invalid request path"))));
    if (!network_) return Platform::finished<Outcome>(std::unexpected(Error::network(QStringLiteral("no network"))));

    QNetworkRequest request(*url);
    // Forms carry uploads and therefore have a time limit of their own.
    request.setTransferTimeout(int(std::chrono::milliseconds(form ? uploadTimeout : requestTimeout).count()));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      form ? QStringLiteral("multipart/form-data; boundary=") + form->boundary()
                           : QStringLiteral("application/json"));
    // An origin has no trailing slash, while a server address may be written with one.
    QString origin = server_.toString(QUrl::FullyEncoded);
    if (origin.endsWith('/')) origin.chop(1);
    request.setRawHeader("origin", origin.toUtf8());
    if (token) request.setRawHeader("authorization", "Bearer " + token->toUtf8());
    QByteArray bytes;
    if (body)
        bytes = QByteArray::fromStdString(body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    else if (form)
        bytes = form->data();

    QNetworkReply* reply = network_->sendCustomRequest(request, method, bytes);
    auto [future, fulfil] = Platform::promised<Outcome>();
    // Shared between the two handlers below, which run after this function has returned.
    auto tooLong = std::make_shared<bool>(false);
    // Nothing reads from the reply before it finishes, so the bytes available are the whole body
    // so far. An answer of exactly answerLimit bytes still passes, and one byte more stops the
    // download.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, tooLong] {
        if (reply->bytesAvailable() <= answerLimit) return;
        *tooLong = true;
        // Aborting makes the reply emit finished, so the flag has to be set first for that handler
        // to see it.
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, tooLong, fulfil = std::move(fulfil)] {
        // Whoever sends a request has to delete its reply. It is done later because the reply is
        // still emitting the signal that called this handler.
        reply->deleteLater();
        // Checked before the status, which may well be valid here: the headers can say 200
        // although the body was cut off.
        if (*tooLong) return fulfil(std::unexpected(Error::network(QStringLiteral("answer too long"))));
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Without a status no HTTP answer arrived, as after a timeout or a refused connection, so
        // this is a network error and not a server error.
        if (!status.isValid()) {
            const bool failed = reply->error() != QNetworkReply::NoError;
            return fulfil(
                std::unexpected(Error::network(failed ? reply->errorString() : QStringLiteral("no response"))));
        }
        const int code = status.toInt();
        // Kept apart from other failures so that callers can tell a rejected token from, say, a
        // 403 or a 500, which carry their code and message.
        if (code == 401) return fulfil(std::unexpected(Error::unauthorized()));
        const QByteArray answer = reply->readAll();
        if (code < 200 || code > 299) return fulfil(std::unexpected(Error::server(code, errorMessage(answer))));
        fulfil(Answer{code, answer, reply->rawHeaderPairs()});
    });
    return future;
}

// Header names ignore case, so "Set-Auth-Token" matches as well. Empty values are passed over and
// the first one with content wins.
std::expected<QString, Error> AccountClient::sessionToken(const Answer& answer) {
    for (const auto& [name, value] : answer.headers)
        if (name.compare("set-auth-token", Qt::CaseInsensitive) == 0 && !value.isEmpty())
            return QString::fromUtf8(value);
    return std::unexpected(Error::server(answer.status, QStringLiteral("no session token")));
}

QFuture<AccountClient::Result<void>> AccountClient::sendCode(const QString& email) const {
    return nothing(request("POST", {"v1", "auth", "email-otp", "send-verification-otp"}, std::nullopt,
                           nlohmann::json{{"email", email}, {"type", "sign-in"}}));
}

QFuture<AccountClient::Result<QString>> AccountClient::signIn(const QString& email, const QString& otp) const {
    return newToken(request("POST", {"v1", "auth", "sign-in", "email-otp"}, std::nullopt,
                            nlohmann::json{{"email", email}, {"otp", otp}}));
}

QFuture<AccountClient::Result<QString>> AccountClient::verifyOneTimeToken(const QString& code) const {
    return newToken(
        request("POST", {"v1", "auth", "one-time-token", "verify"}, std::nullopt, nlohmann::json{{"token", code}}));
}

QFuture<AccountClient::Result<QStringList>> AccountClient::signInMethods() const {
    return answered<QStringList>(request("GET", {"v1", "sign-in-methods"}, std::nullopt),
                                 [](const Answer& answer) -> Result<QStringList> {
                                     auto methods = decoded<Methods>(answer);
                                     if (!methods) return std::unexpected(methods.error());
                                     return methods->methods;
                                 });
}

QFuture<AccountClient::Result<void>> AccountClient::signOut(const QString& token) const {
    return nothing(request("POST", {"v1", "auth", "sign-out"}, token));
}

QFuture<AccountClient::Result<Account::Me>> AccountClient::me(const QString& token) const {
    return record<Account::Me>(request("GET", {"v1", "me"}, token));
}

QFuture<AccountClient::Result<Account::Record>> AccountClient::account(const QString& token) const {
    return record<Account::Record>(request("GET", {"v1", "account"}, token));
}

QFuture<AccountClient::Result<void>> AccountClient::deleteAccount(const QString& token) const {
    return nothing(request("DELETE", {"v1", "account"}, token));
}

QFuture<AccountClient::Result<Account::Transcription>> AccountClient::transcribe(const QByteArray& audio,
                                                                                 const std::optional<QString>& language,
                                                                                 const std::optional<QString>& prompt,
                                                                                 const QString& token) const {
    // A fresh UUID in the boundary makes it practically impossible for the same bytes to occur
    // within the audio.
    MultipartForm form(QStringLiteral("tolva-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    form.addFile(QStringLiteral("audio"), QStringLiteral("voice.wav"), QStringLiteral("audio/wav"), audio);
    if (language) form.addField(QStringLiteral("language"), *language);
    if (prompt && !prompt->isEmpty()) {
        // Cut at a character the user sees, never inside one.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, *prompt);
        qsizetype end = prompt->size();
        // Steps over at most promptLimit visible characters. With a limit of 3, "abcd" stops at
        // position 3 and is cut to "abc". For "ab" the third step finds no boundary and the
        // position becomes -1, so end keeps the full length.
        for (qsizetype count = 0; count < promptLimit; ++count)
            if (graphemes.toNextBoundary() < 0) break;
        if (graphemes.position() >= 0) end = graphemes.position();
        form.addField(QStringLiteral("prompt"), prompt->left(end));
    }
    // Closes the form, so it comes after the last field and before the data is sent.
    form.finish();
    return record<Account::Transcription>(
        request("POST", {"v1", "voice", "transcriptions"}, token, std::nullopt, form));
}

QFuture<AccountClient::Result<Account::RegisteredMachine>>
AccountClient::registerMachine(const QString& name, const QString& publicKey, const QString& token) const {
    return record<Account::RegisteredMachine>(
        request("POST", {"v1", "machines"}, token, nlohmann::json{{"name", name}, {"publicKey", publicKey}}));
}

QFuture<AccountClient::Result<QList<Account::Device>>> AccountClient::devices(const QString& token) const {
    return answered<QList<Account::Device>>(request("GET", {"v1", "devices"}, token),
                                            [](const Answer& answer) -> Result<QList<Account::Device>> {
                                                // Read as a std::vector, which the JSON library can
                                                // fill by itself, and then copied into the list type
                                                // callers use.
                                                auto devices = decoded<std::vector<Account::Device>>(answer);
                                                if (!devices) return std::unexpected(devices.error());
                                                return QList<Account::Device>(devices->begin(), devices->end());
                                            });
}

// The id is a path segment of its own, so an empty one fails as an invalid path and can't turn
// into a DELETE on the whole device list.
QFuture<AccountClient::Result<void>> AccountClient::deleteDevice(const QString& id, const QString& token) const {
    return nothing(request("DELETE", {"v1", "devices", id}, token));
}

QUrl AccountClient::signInURL(Account::SignInProvider provider, const QString& scheme) const {
    // The segments are fixed and neither empty nor dots, so address succeeds here and the fallback
    // only satisfies the type.
    QUrl url = address(server_, {"v1", "app-sign-in", "start"}).value_or(server_);
    QUrlQuery query;
    // QUrlQuery expects values in encoded form. Encoding them first keeps "a&b" one value, as
    // "a%26b", where a bare ampersand would begin another item.
    query.addQueryItem(QStringLiteral("provider"), QString::fromLatin1(QUrl::toPercentEncoding(rawValue(provider))));
    query.addQueryItem(QStringLiteral("scheme"), QString::fromLatin1(QUrl::toPercentEncoding(scheme)));
    url.setQuery(query);
    return url;
}

// A non-empty code wins even if an error is present too. "code=&error=access_denied" gives denied,
// an error not named below gives failed with its text, and a callback with neither gives failed
// with "no_code".
std::expected<QString, Account::SocialSignInError> AccountClient::signInCode(const QUrl& callback) {
    using Kind = Account::SocialSignInError::Kind;
    const QUrlQuery query(callback);
    // Only the first item of a name counts, so "code=&code=x" is treated as having an empty code.
    const auto first = [&](const QString& name) -> std::optional<QString> {
        for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
            if (key == name) return value;
        return std::nullopt;
    };
    if (const auto code = first(QStringLiteral("code")); code && !code->isEmpty()) return *code;
    const auto error = first(QStringLiteral("error"));
    if (!error || error->isEmpty())
        return std::unexpected(Account::SocialSignInError{Kind::failed, QStringLiteral("no_code")});
    if (*error == QLatin1String("access_denied")) return std::unexpected(Account::SocialSignInError{Kind::denied, {}});
    if (*error == QLatin1String("provider_unavailable"))
        return std::unexpected(Account::SocialSignInError{Kind::unavailable, {}});
    return std::unexpected(Account::SocialSignInError{Kind::failed, *error});
}
