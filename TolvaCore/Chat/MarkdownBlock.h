#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

enum class MarkdownAlignment { leading, center, trailing };

struct MarkdownListItem {
    int depth = 0;                  // indentation / 2, at most 6
    std::optional<QString> number;  // "3." for an ordered item
    QString text;
    std::optional<bool> checked;
    friend bool operator==(const MarkdownListItem&, const MarkdownListItem&) = default;
};

// One block of an agent's Markdown reply, from a small line-based grammar of our own (not
// CommonMark) that the chat's renderer relies on.
struct MarkdownBlock {
    struct Paragraph {
        QString text;
        friend bool operator==(const Paragraph&, const Paragraph&) = default;
    };
    struct Heading {
        int level = 1;
        QString text;
        friend bool operator==(const Heading&, const Heading&) = default;
    };
    struct Code {
        std::optional<QString> language;
        QString text;
        friend bool operator==(const Code&, const Code&) = default;
    };
    struct List {
        std::vector<MarkdownListItem> items;
        friend bool operator==(const List&, const List&) = default;
    };
    struct Quote {
        QString text;
        friend bool operator==(const Quote&, const Quote&) = default;
    };
    // The three lengths are left as written.
    struct Table {
        QStringList header;
        std::vector<MarkdownAlignment> alignments;
        std::vector<QStringList> rows;
        friend bool operator==(const Table&, const Table&) = default;
    };
    struct Rule {
        friend bool operator==(const Rule&, const Rule&) = default;
    };

    std::variant<Paragraph, Heading, Code, List, Quote, Table, Rule> value;

    // Never fails: every line lands in a block or is a blank separator.
    static std::vector<MarkdownBlock> parse(const QString& text);
    friend bool operator==(const MarkdownBlock&, const MarkdownBlock&) = default;
};
