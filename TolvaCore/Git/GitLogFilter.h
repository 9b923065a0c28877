#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// What the git log narrows its history to, and the git arguments of one page of it.
struct GitLogFilter {
    // A revision git walks from, with a name kept beside it.
    struct Ref {
        QString revision;
        QString name;
        friend bool operator==(const Ref&, const Ref&) = default;
    };
    // Every branch, remote branch and tag, and HEAD.
    struct All {
        friend bool operator==(const All&, const All&) = default;
    };
    // HEAD only.
    struct Head {
        friend bool operator==(const Head&, const Head&) = default;
    };
    using Branch = std::variant<Ref, All, Head>;

    enum class Since { day, week, month };
    static QString rawValue(Since since);
    static QString argument(Since since);

    QString text;
    Branch branch = All{};
    std::optional<QString> author;
    std::optional<Since> since;
    QString path;
    bool follows = false;

    QStringList arguments(int skip, int limit) const;
    // The whole log, not a page of it.
    QStringList arguments() const;
    // The text when it may name a commit: 4 to 64 hexadecimal digits once trimmed.
    std::optional<QString> trimmedText() const;
    friend bool operator==(const GitLogFilter&, const GitLogFilter&) = default;
};
