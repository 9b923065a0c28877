/*
 * Turns JSON text into a tree of BufferedValue and words the parts of error messages that quote
 * such values. read_json starts a Reader, which descends recursively over one shared position:
 * parse_value picks a parser from the next byte, and the array and object parsers call it again
 * for what they hold. The first failure travels back up as a ProtocolDecodeError carrying the
 * number of bytes read, which with_position later turns into a line and column. Independently of
 * reading, describe names a value for an error text, with format_float and debug_quoted laying out
 * its numbers and strings.
 */
#include "server/protocol/buffered_value.h"

#include "base/hex.h"
#include "base/utf8.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace protocol {

std::string ProtocolDecodeError::with_position(std::string_view text) const {
    if (!consumed) return message;
    const std::size_t end = std::min(*consumed, text.size());
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return message + " at line " + std::to_string(line) + " column " + std::to_string(end - line_start);
}

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

constexpr std::uint32_t replacement = 0xFFFD;

// The bytes at `i` that one U+FFFD replaces: the longest start of a well-formed sequence, or the
// one byte that starts none.
std::size_t ill_formed_length(std::string_view s, std::size_t i) {
    // The caller comes here when no well-formed sequence starts at `i`, so `i` must lie inside the
    // text. At least 1 is returned, which keeps the caller moving forward.
    const auto lead = static_cast<unsigned char>(s[i]);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the byte after the lead
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 1;
    // These leads narrow the second byte: E0 and F0 to shut out overlong forms, ED to shut out
    // surrogates, F4 to stay within U+10FFFF. So ED A0 80 gives 1 at ED, and each of the other two
    // bytes then gives 1 as well: three replacements in all.
    if (lead == 0xE0)
        low = 0xA0;
    else if (lead == 0xED)
        high = 0x9F;
    else if (lead == 0xF0)
        low = 0x90;
    else if (lead == 0xF4)
        high = 0x8F;
    std::size_t taken = 1;
    // Stops at the first byte that can't continue the sequence and leaves it to be read by itself.
    // For E2 82 41 the result is 2, so one U+FFFD stands for E2 82 and the 41 is kept as "A".
    while (taken < length && i + taken < s.size()) {
        const auto next = static_cast<unsigned char>(s[i + taken]);
        if (next < (taken == 1 ? low : 0x80) || next > (taken == 1 ? high : 0xBF)) break;
        ++taken;
    }
    return taken;
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A single-use parser: any failure ends the whole read, so error paths don't restore the position
// or the depth. It keeps a view of the text and a reference to the limits, and both must outlive
// it.
class Reader {
public:
    Reader(std::string_view text, const ReadLimits& limits) : s_(text), limits_(limits) {}

    Decoded<BufferedValue> document() {
        auto value = parse_value();
        if (!value) return value;
        skip_space();
        if (pos_ < s_.size()) return peek_error("trailing characters");
        return value;
    }

private:
    // Two ways to place a failure: error counts the bytes already passed, while peek_error also
    // counts the offending byte still under the position, capped at the end of the text. Pick by
    // whether the bad byte has been stepped over.
    std::unexpected<ProtocolDecodeError> error(const char* message) const { return decode_error(message, pos_); }
    std::unexpected<ProtocolDecodeError> peek_error(const char* message) const {
        return decode_error(message, std::min(pos_ + 1, s_.size()));
    }

    void skip_space() {
        while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_;
    }
    bool at_end() const { return pos_ >= s_.size(); }

    Decoded<BufferedValue> parse_value() {
        skip_space();
        if (at_end()) return error("EOF while parsing a value");
        // Counted before the value is parsed, so scalars, arrays and objects all use up the limit,
        // containers as well as their contents. Member names go through parse_string directly and
        // don't count.
        if (++values_ > limits_.max_values) return peek_error("too many values");
        switch (s_[pos_]) {
        case 'n': return word("null", nullptr);
        case 't': return word("true", true);
        case 'f': return word("false", false);
        case '"': {
            auto text = parse_string();
            if (!text) return std::unexpected(text.error());
            return BufferedValue(std::move(*text), pos_);
        }
        case '[': return parse_array();
        case '{': return parse_object();
        default:
            if (s_[pos_] == '-' || is_digit(s_[pos_])) return parse_number();
            return peek_error("expected value");
        }
    }

    template <class V>
    Decoded<BufferedValue> word(std::string_view text, V value) {
        // The byte is stepped over before it is compared, so a mismatch is reported with error,
        // which then includes it. What follows the word isn't checked here: in "nullx" the "x" is
        // refused by whoever reads next, at the top level as trailing characters.
        for (char expected : text) {
            if (at_end()) return error("EOF while parsing a value");
            if (s_[pos_++] != expected) return error("expected ident");
        }
        return BufferedValue(value, pos_);
    }

    // Expects the position on the opening quote and leaves it just past the closing one. Also used
    // for member names, so the same escape and UTF-8 rules hold there.
    Decoded<std::string> parse_string() {
        ++pos_;  // opening quote
        std::string out;
        for (;;) {
            // `run` marks the first byte not yet copied. Plain stretches are appended in one piece
            // when a quote, an escape, a bad byte or the end is met, so `run` has to be reset
            // after each replacement or the bad bytes would be copied too.
            std::size_t run = pos_;
            while (pos_ < s_.size()) {
                const auto c = static_cast<unsigned char>(s_[pos_]);
                if (c == '"' || c == '\\' || c < 0x20) break;
                if (c < 0x80) {
                    ++pos_;
                    continue;
                }
                const std::size_t n = base::utf8_sequence_length(s_, pos_);
                if (n > 0) {
                    pos_ += n;
                    continue;
                }
                if (!limits_.replace_invalid) return peek_error("invalid unicode code point");
                out.append(s_.substr(run, pos_ - run));
                base::append_utf8(out, replacement);
                pos_ += ill_formed_length(s_, pos_);
                run = pos_;
            }
            out.append(s_.substr(run, pos_ - run));
            if (at_end()) return error("EOF while parsing a string");
            const char c = s_[pos_];
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (c != '\\') return peek_error("control character (\\u0000-\\u001F) found while parsing a string");
            ++pos_;
            if (at_end()) return error("EOF while parsing a string");
            // Steps past the escape letter first, so the errors below include it in their count,
            // and parse_hex4 starts right on the first digit.
            switch (s_[pos_++]) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                auto cp = parse_hex4();
                if (!cp) return std::unexpected(cp.error());
                std::uint32_t code = *cp;
                if (limits_.replace_invalid && code >= 0xD800 && code <= 0xDFFF) {
                    base::append_utf8(out, paired_surrogate(code).value_or(replacement));
                    break;
                }
                if (code >= 0xDC00 && code <= 0xDFFF) return error("lone leading surrogate in hex escape");
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (pos_ + 1 >= s_.size() || s_[pos_] != '\\' || s_[pos_ + 1] != 'u')
                        return error("unexpected end of hex escape");
                    pos_ += 2;
                    auto low = parse_hex4();
                    if (!low) return std::unexpected(low.error());
                    if (*low < 0xDC00 || *low > 0xDFFF) return error("lone leading surrogate in hex escape");
                    code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
                }
                base::append_utf8(out, code);
                break;
            }
            default: return error("invalid escape");
            }
        }
    }

    // The code point of a high surrogate and the low one escaped right after it, which is
    // then read; none (nothing read) when `high` is not followed by its pair.
    std::optional<std::uint32_t> paired_surrogate(std::uint32_t high) {
        // Six bytes are needed for a backslash, "u" and four digits; this length test must come
        // before the two lookups. A value above 0xDBFF is a low surrogate, which can't open a
        // pair.
        if (high > 0xDBFF || pos_ + 6 > s_.size() || s_[pos_] != '\\' || s_[pos_ + 1] != 'u') return std::nullopt;
        const std::size_t at = pos_;
        pos_ += 2;
        const auto low = parse_hex4();
        if (!low || *low < 0xDC00 || *low > 0xDFFF) {
            // Steps back so that the second escape is read again in its own right. If its digits
            // were malformed, that second reading reports the error.
            pos_ = at;
            return std::nullopt;
        }
        return 0x10000 + ((high - 0xD800) << 10) + (*low - 0xDC00);
    }

    Decoded<std::uint32_t> parse_hex4() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_end()) return error("EOF while parsing a string");
            const int digit = base::hex_digit_value(s_[pos_++]);
            if (digit < 0) return error("invalid escape");
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        return value;
    }

    // Checks the JSON grammar by hand while moving the position, then converts the checked span.
    // Plain integers stay integers where they fit; the rest goes to float_value.
    Decoded<BufferedValue> parse_number() {
        const std::size_t start = pos_;
        const bool negative = s_[pos_] == '-';
        if (negative) ++pos_;
        if (at_end()) return error("EOF while parsing a value");
        if (!is_digit(s_[pos_])) return peek_error("invalid number");
        const std::size_t int_start = pos_;
        if (s_[pos_] == '0') {
            ++pos_;
            // A leading zero must stand alone: "0", "-0" and "0.5" pass, "01" does not.
            if (!at_end() && is_digit(s_[pos_])) return peek_error("invalid number");
        } else {
            while (!at_end() && is_digit(s_[pos_])) ++pos_;
        }
        const std::size_t int_end = pos_;
        bool is_float = false;
        if (!at_end() && s_[pos_] == '.') {
            is_float = true;
            ++pos_;
            if (at_end()) return error("EOF while parsing a value");
            if (!is_digit(s_[pos_])) return peek_error("invalid number");
            while (!at_end() && is_digit(s_[pos_])) ++pos_;
        }
        long long exponent = 0;
        if (!at_end() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            is_float = true;
            ++pos_;
            bool exponent_negative = false;
            if (!at_end() && (s_[pos_] == '+' || s_[pos_] == '-')) exponent_negative = s_[pos_++] == '-';
            if (at_end()) return error("EOF while parsing a value");
            if (!is_digit(s_[pos_])) return peek_error("invalid number");
            while (!at_end() && is_digit(s_[pos_])) {
                // Further digits are still read but no longer added, so the exponent stays at or
                // below 999999 and can't overflow. It serves just to tell too large from too
                // small; the value itself is converted from the text.
                if (exponent < 100000) exponent = exponent * 10 + (s_[pos_] - '0');
                ++pos_;
            }
            if (exponent_negative) exponent = -exponent;
        }
        if (!is_float) {
            std::uint64_t magnitude = 0;
            const auto digits = s_.substr(int_start, int_end - int_start);
            const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
            // Past 64 bits from_chars reports an error and the number falls through to a float:
            // 18446744073709551615 stays an integer, while one more becomes a double.
            if (ec == std::errc() && ptr == digits.data() + digits.size()) {
                if (!negative) return BufferedValue(magnitude, pos_);
                // Zero is left out so that "-0" becomes the float -0.0 and keeps its sign. The
                // magnitude 2^63 gets its own case because negating it as a signed 64-bit value
                // would overflow; anything below -2^63 becomes a float.
                if (magnitude != 0 && magnitude <= (std::uint64_t{1} << 63)) {
                    const auto value =
                        magnitude == (std::uint64_t{1} << 63) ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
                    return BufferedValue(BufferedValue::Negative{value}, pos_);
                }
            }
        }
        return float_value(start, int_start, int_end, exponent);
    }

    // A number read as a float: fractions, exponents, "-0" and integers beyond both ranges.
    Decoded<BufferedValue> float_value(std::size_t start, std::size_t int_start, std::size_t int_end,
                                       long long exponent) {
        const auto text = s_.substr(start, pos_ - start);
        double value = 0;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars gives the same error for both directions, so the power of ten decides. 1e400
        // gives 1 + 400 = 401 and fails; 1e-400 gives 1 - 400 = -399 and reads as zero, with the
        // sign kept.
        if (ec == std::errc::result_out_of_range) {
            // Too large is an error; too small is zero.
            if (decimal_magnitude(int_start, int_end) + exponent > 0) return error("number out of range");
            value = s_[start] == '-' ? -0.0 : 0.0;
        } else if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value)) {
            return error("number out of range");
        }
        return BufferedValue(value, pos_);
    }

    // The power of ten just above the number's mantissa, ignoring its exponent part.
    long long decimal_magnitude(std::size_t int_start, std::size_t int_end) const {
        // 123.4 gives 3 from its integer digits. 0.0012 has none that count, so the two zeros
        // after the point give -2.
        std::size_t first = int_start;
        while (first < int_end && s_[first] == '0') ++first;
        if (first < int_end) return static_cast<long long>(int_end - first);
        long long zeros = 0;
        std::size_t i = int_end;
        if (i < s_.size() && s_[i] == '.') {
            ++i;
            while (i < s_.size() && s_[i] == '0') {
                ++zeros;
                ++i;
            }
        }
        return -zeros;
    }

    Decoded<BufferedValue> parse_array() {
        // Bounds the recursion through parse_value, and with it the stack used. With the default
        // limit, 128 nested containers are read and the next one is refused. Objects share the
        // same count.
        if (++depth_ > limits_.max_depth) return peek_error("recursion limit exceeded");
        ++pos_;
        BufferedValue::Array items;
        skip_space();
        if (at_end()) return error("EOF while parsing a list");
        if (s_[pos_] != ']') {
            for (;;) {
                auto item = parse_value();
                if (!item) return item;
                items.push_back(std::move(*item));
                skip_space();
                if (at_end()) return error("EOF while parsing a list");
                if (s_[pos_] == ',') {
                    ++pos_;
                    // Looks past the comma so that "[1,]" is named a trailing comma. If the text
                    // ends here, parse_value reports it.
                    skip_space();
                    if (!at_end() && s_[pos_] == ']') return peek_error("trailing comma");
                    continue;
                }
                if (s_[pos_] == ']') break;
                return peek_error("expected `,` or `]`");
            }
        }
        ++pos_;
        --depth_;
        return BufferedValue(std::move(items), pos_);
    }

    Decoded<BufferedValue> parse_object() {
        if (++depth_ > limits_.max_depth) return peek_error("recursion limit exceeded");
        ++pos_;
        BufferedValue::Object members;
        skip_space();
        if (at_end()) return error("EOF while parsing an object");
        if (s_[pos_] != '}') {
            for (;;) {
                // The position is on a real byte here: the end of the text was ruled out before
                // the loop and again after each comma.
                if (s_[pos_] != '"') return peek_error("key must be a string");
                auto name = parse_string();
                if (!name) return std::unexpected(name.error());
                // Taken before spaces are skipped, so errors about the name point right after its
                // closing quote. Repeated names are simply added; refusing them is left to the
                // decoding step.
                const std::size_t name_end = pos_;
                skip_space();
                if (at_end()) return error("EOF while parsing an object");
                if (s_[pos_] != ':') return peek_error("expected `:`");
                ++pos_;
                auto value = parse_value();
                if (!value) return value;
                members.push_back({std::move(*name), std::move(*value), static_cast<std::uint32_t>(name_end)});
                skip_space();
                if (at_end()) return error("EOF while parsing an object");
                if (s_[pos_] == ',') {
                    ++pos_;
                    skip_space();
                    if (at_end()) return error("EOF while parsing a value");
                    if (s_[pos_] == '}') return peek_error("trailing comma");
                    continue;
                }
                if (s_[pos_] == '}') break;
                return peek_error("expected `,` or `}`");
            }
        }
        ++pos_;
        --depth_;
        return BufferedValue(std::move(members), pos_);
    }

    std::string_view s_;
    const ReadLimits& limits_;
    // The next unread byte; values store it as their end once they are complete.
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
    std::size_t values_ = 0;
};

bool is_printable(std::uint32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;
    switch (cp) {
    case 0xAD:
    case 0x2028:
    case 0x2029:
    case 0xFEFF: return false;
    default: break;
    }
    if (cp >= 0x200B && cp <= 0x200F) return false;
    if (cp >= 0x202A && cp <= 0x202E) return false;
    if (cp >= 0x2060 && cp <= 0x206F) return false;
    if (cp >= 0xFFF0 && cp <= 0xFFFB) return false;
    if (cp >= 0xE000 && cp <= 0xF8FF) return false;  // private use
    // Matches the last two code points of each plane: 0x1FFFE and 0x1FFFF both leave 0xFFFE after
    // the mask.
    if ((cp & 0xFFFE) == 0xFFFE) return false;       // non-characters
    return true;
}

}  // namespace

Decoded<BufferedValue> read_json(std::string_view text, const ReadLimits& limits) {
    return Reader(text, limits).document();
}

// Takes the shortest digits and the exponent from to_chars and lays them out anew. The value must
// be finite, since the split relies on the "e" of scientific form; float_value lets through finite
// values alone.
std::string format_float(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, result.ptr - buffer);
    std::string out;
    std::size_t i = 0;
    if (text[0] == '-') {
        out += '-';
        i = 1;
    }
    const std::size_t e = text.find('e');
    std::string digits;
    for (std::size_t k = i; k < e; ++k)
        if (text[k] != '.') digits += text[k];
    int exponent = 0;
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
    const int length = static_cast<int>(digits.size());
    // For 12.5, to_chars gives "1.25e+01": digits "125", exponent 1, k = -1 and kk = 2, so the
    // point goes after two digits. 1500 has digits "15", k = 2 and kk = 4, giving "1500.0".
    const int k = exponent - (length - 1);  // value = digits * 10^k
    const int kk = length + k;              // 10^(kk-1) <= value < 10^kk
    if (k >= 0 && kk <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= 16) {
        out += digits.substr(0, kk);
        out += '.';
        out += digits.substr(kk);
    } else if (kk > -5 && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else {
        out += digits[0];
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t n = base::utf8_sequence_length(text, i);
        if (n == 0) {  // not UTF-8: show the byte as its code
            char hex[16];
            const auto r = std::to_chars(hex, hex + sizeof hex, static_cast<unsigned char>(text[i]), 16);
            out += "\\u{";
            out.append(hex, r.ptr);
            out += '}';
            ++i;
            continue;
        }
        std::uint32_t cp = static_cast<unsigned char>(text[i]);
        if (n > 1) {
            // Strips the length bits off the lead byte, then each following byte adds six bits. E2
            // 82 AC goes 0x2, 0x82, 0x20AC.
            cp &= (0xFF >> (n + 1));
            for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        switch (cp) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case 0: out += "\\0"; break;
        default:
            if (is_printable(cp)) {
                out.append(text.substr(i, n));
            } else {
                char hex[16];
                const auto r = std::to_chars(hex, hex + sizeof hex, cp, 16);
                out += "\\u{";
                out.append(hex, r.ptr);
                out += '}';
            }
        }
        i += n;
    }
    out += '"';
    return out;
}

std::string BufferedValue::describe() const {
    // Scalars are shown with their value, arrays and objects by kind alone, so a message doesn't
    // grow with nested content. A string is quoted in full.
    struct Describe {
        std::string operator()(std::nullptr_t) const { return "null"; }
        std::string operator()(bool b) const { return b ? "boolean `true`" : "boolean `false`"; }
        std::string operator()(std::uint64_t u) const { return "integer `" + std::to_string(u) + "`"; }
        std::string operator()(Negative n) const { return "integer `" + std::to_string(n.value) + "`"; }
        std::string operator()(double f) const { return "floating point `" + format_float(f) + "`"; }
        std::string operator()(const std::string& s) const { return "string " + debug_quoted(s); }
        std::string operator()(const Array&) const { return "sequence"; }
        std::string operator()(const Object&) const { return "map"; }
    };
    return std::visit(Describe{}, storage_);
}

}  // namespace protocol
