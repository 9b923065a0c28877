#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <expected>
#include <optional>
#include <vector>

struct JSONMember;

// A JSON value that keeps what a user's file held: members in file order, duplicate keys,
// numbers as written and the spelling of escaped strings, so that a file printed back after
// an edit differs from the original only where it was edited and in its layout.
class JSONValue {
public:
    enum class Type { object, array, string, number, boolean, null };
    using Member = JSONMember;
    using Members = std::vector<JSONMember>;
    using Items = std::vector<JSONValue>;

    // The byte offset (a byte-order mark included) at which the data stopped being JSON,
    // or the data's length when it ended too early.
    struct ParseError {
        qsizetype offset;
        friend bool operator==(const ParseError&, const ParseError&) = default;
    };

    // Deeper documents are refused rather than recursed into.
    static constexpr int maximumDepth = 512;

    // One parse in progress over borrowed bytes.
    class Parser {
    public:
        explicit Parser(QByteArrayView data, qsizetype offset);
        // Skips white space, reads one value and leaves the offset after it.
        std::expected<JSONValue, ParseError> parseValue();
        void skipWhitespace();
        qsizetype offset() const { return offset_; }

    private:
        struct Failure {
            qsizetype offset;
        };
        JSONValue value(int depth);
        JSONValue stringValue();
        QString string(std::optional<QString>& source);
        JSONValue number();
        JSONValue array(int depth);
        JSONValue object(int depth);
        void literal(QByteArrayView word);
        unsigned hexQuad();
        [[noreturn]] void fail(qsizetype offset) const;

        QByteArrayView data_;
        qsizetype offset_;
    };

    JSONValue();  // null
    // Empty ones; no default arguments, which clang would build before the member type is complete.
    static JSONValue object();
    static JSONValue array();
    static JSONValue object(Members members);
    static JSONValue array(Items items);
    static JSONValue string(QString text, std::optional<QString> source = std::nullopt);
    static JSONValue number(QString text);
    static JSONValue number(qint64 value);
    static JSONValue boolean(bool value);

    // The one value the bytes hold; a leading UTF-8 byte-order mark is skipped.
    static std::expected<JSONValue, ParseError> parse(QByteArrayView data);

    Type type() const { return type_; }
    bool isObject() const { return type_ == Type::object; }
    bool isArray() const { return type_ == Type::array; }
    bool isString() const { return type_ == Type::string; }

    Members& members() { return members_; }
    const Members& members() const { return members_; }
    Items& items() { return items_; }
    const Items& items() const { return items_; }
    // A string's decoded text or a number's text as written.
    const QString& text() const { return text_; }
    // An escaped string's text between its quotes, as it stood in the file.
    const std::optional<QString>& source() const { return source_; }
    bool boolValue() const { return boolean_; }

    // The value of the first member named `key` of an object; none otherwise.
    const JSONValue* value(const QString& key) const;
    // The first member named `key` of an object, for editing in place.
    JSONMember* member(const QString& key);

    // One item or member per line, each level one more `indent`; no final line feed.
    void render(QString& out, const QString& indent, int depth = 0) const;

    friend bool operator==(const JSONValue& a, const JSONValue& b);

private:
    Type type_ = Type::null;
    bool boolean_ = false;
    QString text_;
    std::optional<QString> source_;
    Members members_;
    Items items_;
};

struct JSONMember {
    QString key;
    JSONValue value;
    // The key's text between its quotes when it held an escape.
    std::optional<QString> keySource;

    // Keys compare by their decoded text; the spelling in the file does not count.
    friend bool operator==(const JSONMember& a, const JSONMember& b);
};

// Equal as Unicode text: canonically equivalent spellings are the same text.
bool sameText(const QString& a, const QString& b);
