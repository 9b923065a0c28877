#pragma once

#include "TolvaCore/TextLocation.h"

#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

// A clicked address or file path: an address to open outside the application, or a local
// file with an optional line and column.
struct TextLink {
    enum class Kind { external, file };

    Kind kind = Kind::external;
    QUrl url;                              // external
    QString path;                          // file: as found, not expanded
    std::optional<TextLocation> location;  // file: line from 1, column from 0, length 0

    static TextLink external(QUrl url);
    static TextLink file(QString path, std::optional<TextLocation> location);

    // A link text as found in running text; none when it is not a link.
    static std::optional<TextLink> fromString(const QString& text);
    // The target of a clicked link in rendered text.
    static std::optional<TextLink> fromUrl(const QUrl& url);

    // The lower-case scheme before the first ":", when the text has a well-formed one.
    static std::optional<QString> scheme(const QString& text);
    // Schemes that are external without "//".
    static const QSet<QString>& bareSchemes();

    bool operator==(const TextLink& other) const;
};

size_t qHash(const TextLink& link, size_t seed = 0);

// One link found in a text: its range in UTF-16 units and its characters.
struct TextLinkMatch {
    int location = 0;
    int length = 0;
    QString text;
    bool operator==(const TextLinkMatch&) const = default;
};

size_t qHash(const TextLinkMatch& match, size_t seed = 0);

// Finds addresses and file paths in a text with two regular expressions (ICU syntax).
namespace TextLinkDetector {

extern const QString urlPattern;
extern const QString pathPattern;

// The links of the text, ordered by location, none overlapping.
std::vector<TextLinkMatch> matches(const QString& text);
// The match whose range holds the UTF-16 offset.
std::optional<TextLinkMatch> link(const QString& text, int offset);

}  // namespace TextLinkDetector
