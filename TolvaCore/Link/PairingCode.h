#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

// What a pairing link carries: per machine how to reach it and the one-time offer that
// proves the caller on its first connection. The link is a scheme, "://pair?c=" and the
// code's compact JSON in URL-safe base64 without "=".
struct PairingCode {
    struct Machine {
        QString name;
        QStringList hosts;
        quint16 port = 0;
        QString key;     // the daemon's static public key, standard base64
        QString offer;   // the offer's id
        QString secret;  // the offer's secret, standard base64
        friend bool operator==(const Machine&, const Machine&) = default;
    };

    static constexpr qint64 currentVersion = 1;

    qint64 version = currentVersion;
    std::vector<Machine> machines;

    PairingCode() = default;
    explicit PairingCode(std::vector<Machine> machines) : machines(std::move(machines)) {}
    // None for anything that is not a version-1 pairing link; the scheme is not looked at.
    static std::optional<PairingCode> fromLink(const QUrl& link);

    // None when the text does not make a URL.
    std::optional<QUrl> url(const QString& scheme) const;

    friend bool operator==(const PairingCode&, const PairingCode&) = default;
};

void to_json(nlohmann::json& out, const PairingCode::Machine& machine);
void from_json(const nlohmann::json& in, PairingCode::Machine& machine);
void to_json(nlohmann::json& out, const PairingCode& code);
void from_json(const nlohmann::json& in, PairingCode& code);
