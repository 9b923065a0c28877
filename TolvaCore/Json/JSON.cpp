/*
 * Converts between JSON text, nlohmann trees and immutable JSON values. decode() feeds parser
 * events to Builder, which keeps open containers on its own stack, while from_json() walks a tree
 * that is already parsed; both stop at the same depth. Either way objects pass through the JSON
 * constructor, which sorts members and drops repeated names, and lookup and equality rely on that
 * order. encoded() takes the way back through to_json().
 */
#include "TolvaCore/Json/JSON.h"

#include <QHashFunctions>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Builds values as nlohmann's (iterative) parser reports them, refusing nesting beyond
// JSON::maximumDepth instead of recursing into it.
class Builder final : public nlohmann::json_sax<nlohmann::json> {
public:
    std::optional<JSON> result;
    QString error;

    bool null() override { return add(JSON()); }
    bool boolean(bool value) override { return add(JSON(value)); }
    // Numbers are held as double whatever their spelling, so integers beyond 2^53 may be rounded.
    bool number_integer(number_integer_t value) override { return add(JSON(double(value))); }
    bool number_unsigned(number_unsigned_t value) override { return add(JSON(double(value))); }
    bool number_float(number_float_t value, const string_t&) override { return add(JSON(value)); }
    bool string(string_t& value) override { return add(JSON(text(value))); }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open(true); }
    // The parser reports a name just before its value; the name waits in the frame until add()
    // pairs the two.
    bool key(string_t& name) override {
        frames_.back().key = text(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }

    // Called for syntax errors, not when a handler returns false, so the message set by open()
    // survives.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        error = QString::fromUtf8(e.what());
        return false;
    }

private:
    // One container still being read. Depending on isObject, either members or elements fills up
    // and the other stays empty.
    struct Frame {
        bool isObject;
        JSON::Array elements;
        JSON::Object members;
        QString key;
    };
    std::vector<Frame> frames_;

    static QString text(const string_t& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

    bool open(bool isObject) {
        // The stack size is the number of containers already open: with 512 open, the next one is
        // refused, and returning false ends the parse.
        if (frames_.size() >= JSON::maximumDepth) {
            error = QStringLiteral("nesting deeper than %1 levels").arg(JSON::maximumDepth);
            return false;
        }
        frames_.push_back(Frame{isObject, {}, {}, {}});
        return true;
    }

    // The frame is popped before add() runs, so the finished container goes into its parent, or
    // becomes the result if it was the outermost.
    bool close() {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        return add(frame.isObject ? JSON(std::move(frame.members)) : JSON(std::move(frame.elements)));
    }

    bool add(JSON value) {
        if (frames_.empty()) {
            result = std::move(value);
        } else if (Frame& top = frames_.back(); top.isObject) {
            top.members.emplace_back(std::move(top.key), std::move(value));
            top.key.clear();
        } else {
            top.elements.push_back(std::move(value));
        }
        return true;
    }
};

// Recursive counterpart of Builder for parsed trees. depth counts the enclosing containers,
// starting at 0, so the outermost array or object is checked with 0 and a container inside 512
// others throws. Scalars return before that check and may sit in the deepest allowed container.
// out is assigned last, so a throw leaves the caller's value as it was.
void fromNlohmann(const nlohmann::json& in, JSON& out, std::size_t depth) {
    switch (in.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded: out = JSON(); return;
    case nlohmann::json::value_t::boolean: out = JSON(in.get<bool>()); return;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: out = JSON(in.get<double>()); return;
    case nlohmann::json::value_t::string: {
        const auto& s = in.get_ref<const std::string&>();
        out = JSON(QString::fromUtf8(s.data(), qsizetype(s.size())));
        return;
    }
    case nlohmann::json::value_t::binary:
        throw nlohmann::json::type_error::create(302, "binary data is no JSON value", &in);
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object: break;
    }
    if (depth >= JSON::maximumDepth)
        throw nlohmann::json::out_of_range::create(
            406, "JSON value nested deeper than " + std::to_string(JSON::maximumDepth) + " levels", &in);
    if (in.is_array()) {
        JSON::Array elements;
        elements.reserve(in.size());
        for (const auto& element : in) {
            fromNlohmann(element, elements.emplace_back(), depth + 1);
        }
        out = JSON(std::move(elements));
    } else {
        JSON::Object members;
        members.reserve(in.size());
        for (const auto& [name, member] : in.items()) {
            auto& added = members.emplace_back(QString::fromUtf8(name.data(), qsizetype(name.size())), JSON());
            fromNlohmann(member, added.second, depth + 1);
        }
        out = JSON(std::move(members));
    }
}

}  // namespace

JSON::JSON(Array elements) : value_(std::make_shared<const Array>(std::move(elements))) {}

namespace {

// Must order names just as sortedByName() does, or the bisection in operator[] would miss members.
bool nameBefore(const std::pair<QString, JSON>& member, QStringView name) { return member.first < name; }

JSON::Object sortedByName(JSON::Object members) {
    // Stability matters: members with equal names stay in the order they were given, so the last
    // of a run is the one written last.
    std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Of a run of equal names keep the last, as a later member replaces an earlier one.
    auto kept = members.begin();
    // Compacts in place: b:1, a:2, b:3 sorts to a:2, b:1, b:3; b:1 is skipped because the next
    // name is equal, and b:3 moves into its slot, leaving a:2, b:3.
    for (auto member = members.begin(); member != members.end(); ++member) {
        const auto next = std::next(member);
        if (next != members.end() && next->first == member->first) continue;
        // Without a gap both iterators name the same slot, and moving a member onto itself could
        // lose its content.
        if (kept != member) *kept = std::move(*member);
        ++kept;
    }
    members.erase(kept, members.end());
    return members;
}

}  // namespace

JSON::JSON(Object members) : value_(std::make_shared<const Object>(sortedByName(std::move(members)))) {}

JSON JSON::array(std::initializer_list<JSON> elements) { return JSON(Array(elements)); }

JSON JSON::object(std::initializer_list<std::pair<QString, JSON>> members) { return JSON(Object(members)); }

std::expected<JSON, QString> JSON::decode(QByteArrayView text) {
    Builder builder;
    const bool parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    // Both conditions count: text after a complete value fails the parse although the result is
    // already set.
    if (!parsed || !builder.result) {
        return std::unexpected(builder.error.isEmpty() ? QStringLiteral("not a JSON value") : builder.error);
    }
    return std::move(*builder.result);
}

// Whole numbers come out as doubles, so a decoded 3 is written as 3.0, and nlohmann writes NaN and
// infinities as null. The replace handler keeps dump() from throwing on invalid UTF-8.
QByteArray JSON::encoded() const {
    const nlohmann::json out = *this;
    const std::string text = out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

// None means no such member or no object at all; a member that holds null comes back as a JSON
// null instead.
std::optional<JSON> JSON::operator[](QStringView key) const {
    const Object* members = object();
    if (!members) return std::nullopt;
    const auto found = std::lower_bound(members->begin(), members->end(), key, nameBefore);
    // lower_bound() stops at the first name not less than the key, which may be a different name.
    if (found == members->end() || found->first != key) return std::nullopt;
    return found->second;
}

std::optional<JSON> JSON::element(qsizetype index) const {
    const Array* elements = array();
    if (!elements || index < 0 || std::size_t(index) >= elements->size()) return std::nullopt;
    return (*elements)[std::size_t(index)];
}

std::optional<bool> JSON::boolean() const {
    if (const bool* value = std::get_if<bool>(&value_)) return *value;
    return std::nullopt;
}

std::optional<double> JSON::number() const {
    if (const double* value = std::get_if<double>(&value_)) return *value;
    return std::nullopt;
}

// Cuts toward zero: 2.9 gives 2 and -2.9 gives -2, while 1e15 itself gives none. Below that bound
// a double holds every whole number exactly.
std::optional<qint64> JSON::integer() const {
    const std::optional<double> value = number();
    if (!value || !std::isfinite(*value) || !(std::fabs(*value) < 1e15)) return std::nullopt;
    return qint64(std::trunc(*value));
}

std::optional<QString> JSON::string() const {
    if (const QString* value = std::get_if<QString>(&value_)) return *value;
    return std::nullopt;
}

// The pointer is borrowed: it stays valid while this value, or a copy sharing the array, is alive
// and not reassigned.
const JSON::Array* JSON::array() const {
    if (const auto* value = std::get_if<std::shared_ptr<const Array>>(&value_)) return value->get();
    return nullptr;
}

const JSON::Object* JSON::object() const {
    if (const auto* value = std::get_if<std::shared_ptr<const Object>>(&value_)) return value->get();
    return nullptr;
}

bool operator==(const JSON& a, const JSON& b) {
    // Equal kinds are what make it valid to dereference b.array() and b.object() below.
    if (a.value_.index() != b.value_.index()) return false;
    // Containers are compared by content; comparing value_ would compare the shared pointers, and
    // equal arrays built separately would differ.
    if (const JSON::Array* elements = a.array()) return *elements == *b.array();
    if (const JSON::Object* members = a.object()) return *members == *b.object();
    return a.value_ == b.value_;
}

std::size_t qHash(const JSON& value, std::size_t seed) {
    QtPrivate::QHashCombine combine;
    // Mixing in the kind first gives values such as false and 0 different starting states.
    seed = combine(seed, value.value_.index());
    if (const auto flag = value.boolean()) return combine(seed, *flag);
    // 0.0 and -0.0 compare equal, so they have to hash alike.
    if (const auto number = value.number()) return combine(seed, *number == 0 ? 0.0 : *number);
    if (const auto text = value.string()) return combine(seed, *text);
    if (const JSON::Array* elements = value.array()) {
        seed = combine(seed, elements->size());
        for (const JSON& element : *elements) {
            seed = combine(seed, element);
        }
        return seed;
    }
    if (const JSON::Object* members = value.object()) {
        // Each member hashed from the same state and combined by xor: independent of order.
        std::size_t mixed = 0;
        for (const auto& [name, member] : *members) {
            mixed ^= combine(combine(seed, name), member);
        }
        return combine(seed, mixed);
    }
    return seed;
}

// Nested values are converted by nlohmann calling this function again for each element or member.
void to_json(nlohmann::json& out, const JSON& value) {
    if (const auto flag = value.boolean()) {
        out = *flag;
    } else if (const auto number = value.number()) {
        out = *number;
    } else if (const auto text = value.string()) {
        out = text->toStdString();
    } else if (const JSON::Array* elements = value.array()) {
        // Set explicitly, as for objects below, so that an empty container is written as such and
        // not as null.
        out = nlohmann::json::array();
        for (const JSON& element : *elements) {
            out.push_back(element);
        }
    } else if (const JSON::Object* members = value.object()) {
        out = nlohmann::json::object();
        for (const auto& [name, member] : *members) {
            out[name.toStdString()] = member;
        }
    } else {
        out = nullptr;
    }
}

// Too deep a tree or binary data throws a nlohmann exception, which JsonCoding::decode() reports
// as a DecodingError.
void from_json(const nlohmann::json& in, JSON& value) { fromNlohmann(in, value, 0); }
