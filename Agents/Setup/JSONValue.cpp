#include "Agents/Setup/JSONValue.h"

#include <QStringDecoder>

namespace {

// QString::fromUtf8 drops a leading byte order mark; inside a string it is the text's own.
QString decodedUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

bool isWhitespace(char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

int hexDigit(char byte) {
    if (byte >= '0' && byte <= '9') return byte - '0';
    if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
    return -1;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(QByteArrayView run) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(run.data());
    const qsizetype size = run.size();
    for (qsizetype i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (size - i < length) return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
        for (int k = 2; k < length; ++k)
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return false;
        i += length;
    }
    return true;
}

void renderString(QString& out, const QString& text, const std::optional<QString>& source) {
    out += u'"';
    if (source) {
        out += *source;
        out += u'"';
        return;
    }
    static constexpr char hex[] = "0123456789abcdef";
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"': out += u"\\\""; break;
        case u'\\': out += u"\\\\"; break;
        case 0x08: out += u"\\b"; break;
        case 0x0C: out += u"\\f"; break;
        case 0x0A: out += u"\\n"; break;
        case 0x0D: out += u"\\r"; break;
        case 0x09: out += u"\\t"; break;
        default:
            if (c.unicode() < 0x20) {
                out += u"\\u00";
                out += QChar(hex[c.unicode() >> 4]);
                out += QChar(hex[c.unicode() & 0xF]);
            } else {
                out += c;
            }
        }
    }
    out += u'"';
}

void appendIndent(QString& out, const QString& indent, int depth) {
    for (int i = 0; i < depth; ++i) out += indent;
}

}  // namespace

bool sameText(const QString& a, const QString& b) {
    if (a == b) return true;
    return a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

// MARK: values

JSONValue::JSONValue() = default;

JSONValue JSONValue::object() { return object(Members()); }

JSONValue JSONValue::array() { return array(Items()); }

JSONValue JSONValue::object(Members members) {
    JSONValue value;
    value.type_ = Type::object;
    value.members_ = std::move(members);
    return value;
}

JSONValue JSONValue::array(Items items) {
    JSONValue value;
    value.type_ = Type::array;
    value.items_ = std::move(items);
    return value;
}

JSONValue JSONValue::string(QString text, std::optional<QString> source) {
    JSONValue value;
    value.type_ = Type::string;
    value.text_ = std::move(text);
    value.source_ = std::move(source);
    return value;
}

JSONValue JSONValue::number(QString text) {
    JSONValue value;
    value.type_ = Type::number;
    value.text_ = std::move(text);
    return value;
}

JSONValue JSONValue::number(qint64 value) { return number(QString::number(value)); }

JSONValue JSONValue::boolean(bool flag) {
    JSONValue value;
    value.type_ = Type::boolean;
    value.boolean_ = flag;
    return value;
}

const JSONValue* JSONValue::value(const QString& key) const {
    if (type_ != Type::object) return nullptr;
    for (const JSONMember& member : members_)
        if (sameText(member.key, key)) return &member.value;
    return nullptr;
}

JSONMember* JSONValue::member(const QString& key) {
    if (type_ != Type::object) return nullptr;
    for (JSONMember& member : members_)
        if (sameText(member.key, key)) return &member;
    return nullptr;
}

bool operator==(const JSONValue& a, const JSONValue& b) {
    if (a.type_ != b.type_) return false;
    switch (a.type_) {
    case JSONValue::Type::object: return a.members_ == b.members_;
    case JSONValue::Type::array: return a.items_ == b.items_;
    case JSONValue::Type::string: return sameText(a.text_, b.text_);
    case JSONValue::Type::number: return a.text_ == b.text_;
    case JSONValue::Type::boolean: return a.boolean_ == b.boolean_;
    case JSONValue::Type::null: return true;
    }
    return false;
}

bool operator==(const JSONMember& a, const JSONMember& b) { return sameText(a.key, b.key) && a.value == b.value; }

// MARK: printing

void JSONValue::render(QString& out, const QString& indent, int depth) const {
    switch (type_) {
    case Type::object:
        if (members_.empty()) {
            out += u"{}";
            return;
        }
        out += u"{\n";
        for (std::size_t i = 0; i < members_.size(); ++i) {
            appendIndent(out, indent, depth + 1);
            renderString(out, members_[i].key, members_[i].keySource);
            out += u": ";
            members_[i].value.render(out, indent, depth + 1);
            out += i + 1 < members_.size() ? u",\n" : u"\n";
        }
        appendIndent(out, indent, depth);
        out += u'}';
        return;
    case Type::array:
        if (items_.empty()) {
            out += u"[]";
            return;
        }
        out += u"[\n";
        for (std::size_t i = 0; i < items_.size(); ++i) {
            appendIndent(out, indent, depth + 1);
            items_[i].render(out, indent, depth + 1);
            out += i + 1 < items_.size() ? u",\n" : u"\n";
        }
        appendIndent(out, indent, depth);
        out += u']';
        return;
    case Type::string: renderString(out, text_, source_); return;
    case Type::number: out += text_; return;
    case Type::boolean: out += boolean_ ? u"true" : u"false"; return;
    case Type::null: out += u"null"; return;
    }
}

// MARK: parsing

std::expected<JSONValue, JSONValue::ParseError> JSONValue::parse(QByteArrayView data) {
    const qsizetype start = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    Parser parser(data, start);
    auto value = parser.parseValue();
    if (!value) return value;
    parser.skipWhitespace();
    if (parser.offset() < data.size()) return std::unexpected(ParseError{parser.offset()});
    return value;
}

JSONValue::Parser::Parser(QByteArrayView data, qsizetype offset) : data_(data), offset_(offset) {}

std::expected<JSONValue, JSONValue::ParseError> JSONValue::Parser::parseValue() {
    try {
        return value(0);
    } catch (const Failure& failure) {
        return std::unexpected(ParseError{failure.offset});
    }
}

void JSONValue::Parser::skipWhitespace() {
    while (offset_ < data_.size() && isWhitespace(data_[offset_])) ++offset_;
}

void JSONValue::Parser::fail(qsizetype offset) const { throw Failure{offset}; }

JSONValue JSONValue::Parser::value(int depth) {
    skipWhitespace();
    if (offset_ >= data_.size()) fail(data_.size());
    switch (data_[offset_]) {
    case '"': return stringValue();
    case '[':
        if (depth >= maximumDepth) fail(offset_);
        return array(depth + 1);
    case '{':
        if (depth >= maximumDepth) fail(offset_);
        return object(depth + 1);
    case 't': literal("true"); return boolean(true);
    case 'f': literal("false"); return boolean(false);
    case 'n': literal("null"); return JSONValue();
    default: return number();
    }
}

void JSONValue::Parser::literal(QByteArrayView word) {
    if (data_.sliced(offset_).startsWith(word)) {
        offset_ += word.size();
        return;
    }
    fail(offset_);
}

JSONValue JSONValue::Parser::number() {
    const qsizetype start = offset_;
    auto digits = [&] {
        const qsizetype first = offset_;
        while (offset_ < data_.size() && isDigit(data_[offset_])) ++offset_;
        if (offset_ == first) fail(offset_);
    };
    if (offset_ < data_.size() && data_[offset_] == '-') ++offset_;
    if (offset_ < data_.size() && data_[offset_] == '0')
        ++offset_;
    else
        digits();
    if (offset_ < data_.size() && data_[offset_] == '.') {
        ++offset_;
        digits();
    }
    if (offset_ < data_.size() && (data_[offset_] == 'e' || data_[offset_] == 'E')) {
        ++offset_;
        if (offset_ < data_.size() && (data_[offset_] == '+' || data_[offset_] == '-')) ++offset_;
        digits();
    }
    return JSONValue::number(QString::fromLatin1(data_.sliced(start, offset_ - start)));
}

unsigned JSONValue::Parser::hexQuad() {
    if (data_.size() - offset_ < 4) fail(offset_);
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexDigit(data_[offset_ + i]);
        if (digit < 0) fail(offset_);
        value = value << 4 | unsigned(digit);
    }
    offset_ += 4;
    return value;
}

JSONValue JSONValue::Parser::stringValue() {
    std::optional<QString> source;
    QString text = string(source);
    return JSONValue::string(std::move(text), std::move(source));
}

// Called at the opening quote; leaves the offset after the closing one.
QString JSONValue::Parser::string(std::optional<QString>& source) {
    const qsizetype open = ++offset_;
    QString text;
    bool escaped = false;
    auto flushRun = [&](qsizetype runStart) {
        if (offset_ == runStart) return;
        const QByteArrayView run = data_.sliced(runStart, offset_ - runStart);
        if (!isValidUtf8(run)) fail(runStart);
        text += decodedUtf8(run);
    };
    qsizetype runStart = offset_;
    while (true) {
        if (offset_ >= data_.size()) fail(data_.size());
        const auto byte = static_cast<unsigned char>(data_[offset_]);
        if (byte == '"') {
            flushRun(runStart);
            if (escaped) source = decodedUtf8(data_.sliced(open, offset_ - open));
            ++offset_;
            return text;
        }
        if (byte < 0x20) fail(offset_);
        if (byte != '\\') {
            ++offset_;
            continue;
        }
        flushRun(runStart);
        escaped = true;
        ++offset_;
        if (offset_ >= data_.size()) fail(data_.size());
        switch (data_[offset_]) {
        case '"': text += u'"'; break;
        case '/': text += u'/'; break;
        case '\\': text += u'\\'; break;
        case 'b': text += QChar(0x08); break;
        case 'f': text += QChar(0x0C); break;
        case 'n': text += QChar(0x0A); break;
        case 'r': text += QChar(0x0D); break;
        case 't': text += QChar(0x09); break;
        case 'u': {
            ++offset_;
            const unsigned first = hexQuad();
            char32_t scalar = first;
            if (first >= 0xD800 && first <= 0xDBFF && data_.sliced(offset_).startsWith("\\u")) {
                const qsizetype backslash = offset_;
                offset_ += 2;
                const unsigned second = hexQuad();
                if (second >= 0xDC00 && second <= 0xDFFF)
                    scalar = 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
                else
                    offset_ = backslash;
            }
            if (scalar >= 0xD800 && scalar <= 0xDFFF) scalar = 0xFFFD;
            text += QString::fromUcs4(&scalar, 1);
            runStart = offset_;
            continue;
        }
        default: fail(offset_);
        }
        ++offset_;
        runStart = offset_;
    }
}

JSONValue JSONValue::Parser::array(int depth) {
    ++offset_;
    Items items;
    skipWhitespace();
    if (offset_ < data_.size() && data_[offset_] == ']') {
        ++offset_;
        return JSONValue::array();
    }
    while (true) {
        items.push_back(value(depth));
        skipWhitespace();
        if (offset_ >= data_.size()) fail(data_.size());
        const char byte = data_[offset_++];
        if (byte == ']') return JSONValue::array(std::move(items));
        if (byte != ',') fail(offset_ - 1);
    }
}

JSONValue JSONValue::Parser::object(int depth) {
    ++offset_;
    Members members;
    skipWhitespace();
    if (offset_ < data_.size() && data_[offset_] == '}') {
        ++offset_;
        return JSONValue::object();
    }
    while (true) {
        skipWhitespace();
        if (offset_ >= data_.size()) fail(data_.size());
        if (data_[offset_] != '"') fail(offset_);
        JSONMember member;
        member.key = string(member.keySource);
        skipWhitespace();
        if (offset_ >= data_.size()) fail(data_.size());
        if (data_[offset_] != ':') fail(offset_);
        ++offset_;
        member.value = value(depth);
        members.push_back(std::move(member));
        skipWhitespace();
        if (offset_ >= data_.size()) fail(data_.size());
        const char byte = data_[offset_++];
        if (byte == '}') return JSONValue::object(std::move(members));
        if (byte != ',') fail(offset_ - 1);
    }
}
