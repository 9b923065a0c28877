#pragma once

// One table of members per record or variant drives its reading, its writing and its error
// texts. A record is a struct with `static constexpr auto fields()` returning a tuple of
// `schema::Field`s in declaration order and `record_name`; a variant struct of a tagged
// enumeration has `fields()` only. A tagged enumeration is a struct with a `value` variant,
// `enum_name`, `tag_member` and `tags` (one per alternative, in order).
//
// What comes from a client declares how much each of its members may hold (`schema::Bound`),
// and `schema::all_bounded<T>()` tells whether every string, list and map inside `T` does.
// A text shown to people may be cut to its bound instead (`cut_past_bound()`).

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "base/utf8.h"
#include "server/protocol/buffered_value.h"
#include "server/protocol/json_writer.h"

namespace protocol {

// The words of a unit enumeration (one of a few strings), in declaration order.
template <class E>
struct UnitNames;

namespace kind {
struct String {
    using type = std::string;
};
struct Boolean {
    using type = bool;
};
struct U16 {
    using type = std::uint16_t;
    static constexpr std::string_view word = "u16";
};
struct U32 {
    using type = std::uint32_t;
    static constexpr std::string_view word = "u32";
};
struct U64 {
    using type = std::uint64_t;
    static constexpr std::string_view word = "u64";
};
struct Usize {
    using type = std::uint64_t;
    static constexpr std::string_view word = "usize";
};
struct I32 {
    using type = std::int32_t;
    static constexpr std::string_view word = "i32";
};
struct I64 {
    using type = std::int64_t;
    static constexpr std::string_view word = "i64";
};
struct Json {
    using type = nlohmann::json;
};
template <class K>
struct List {
    using type = std::vector<typename K::type>;
    using items_of = K;
};
template <class K>
struct Map {
    using type = std::map<std::string, typename K::type>;
    using keyed = K;
};
template <class R>
struct Record {
    using type = R;
    using nested = R;
};
template <class E>
struct Unit {
    using type = E;
};
// A list element that may be null.
template <class K>
struct Nullable {
    using type = std::optional<typename K::type>;
    using element = K;
};
template <class E>
struct Tagged {
    using type = E;
    using nested = E;
};
}  // namespace kind

template <class T>
concept RecordType = requires { T::fields(); };
template <class T>
concept TaggedType = requires {
    T::tags;
    T::tag_member;
};
template <class T>
concept UnitType = requires { UnitNames<T>::names; };

template <class M>
struct AutoKind;
template <>
struct AutoKind<std::string> {
    using type = kind::String;
};
template <>
struct AutoKind<bool> {
    using type = kind::Boolean;
};
template <>
struct AutoKind<std::uint16_t> {
    using type = kind::U16;
};
template <>
struct AutoKind<std::uint32_t> {
    using type = kind::U32;
};
template <>
struct AutoKind<std::uint64_t> {
    using type = kind::U64;
};
template <>
struct AutoKind<std::int32_t> {
    using type = kind::I32;
};
template <>
struct AutoKind<nlohmann::json> {
    using type = kind::Json;
};
template <class X>
struct AutoKind<std::optional<X>> {
    using type = typename AutoKind<X>::type;
};
template <class X>
struct AutoKind<std::vector<X>> {
    using type = kind::List<typename AutoKind<X>::type>;
};
template <class X>
struct AutoKind<std::vector<std::optional<X>>> {
    using type = kind::List<kind::Nullable<typename AutoKind<X>::type>>;
};
template <class X>
struct AutoKind<std::map<std::string, X>> {
    using type = kind::Map<typename AutoKind<X>::type>;
};
template <RecordType X>
struct AutoKind<X> {
    using type = kind::Record<X>;
};
template <TaggedType X>
struct AutoKind<X> {
    using type = kind::Tagged<X>;
};
template <UnitType X>
struct AutoKind<X> {
    using type = kind::Unit<X>;
};

namespace schema {

enum class Presence : std::uint8_t { required, optional, defaulted };
// When a member is written: always; `null` when absent; left out when absent; only when
// true; only when not empty.
enum class Emit : std::uint8_t { always, null_when_absent, omit_when_absent, if_true, if_not_empty };

// The most a member may hold: bytes of a string (of each string of a list, and of each key
// and string value of a map) and elements of a list or map. Zero is no bound.
struct Bound {
    std::size_t bytes = 0;
    std::size_t items = 0;
};
constexpr Bound bytes(std::size_t most) { return Bound{most, 0}; }
constexpr Bound items(std::size_t most, std::size_t bytes_each = 0) { return Bound{bytes_each, most}; }

template <class Owner, class M, class K>
struct Field {
    using member_type = M;
    using kind = K;

    std::string_view name;
    M Owner::* member;
    Presence presence;
    Emit writing;
    // An optional member that the array form must still carry (as null for none).
    bool element_required = false;
    Bound bound{};
    // A text past its bound is cut to it, with "…", rather than refused.
    bool cut = false;

    constexpr Field written_null() const {
        Field f = *this;
        f.writing = Emit::null_when_absent;
        return f;
    }
    constexpr Field needs_element() const {
        Field f = *this;
        f.element_required = true;
        return f;
    }
    constexpr Field only_if_true() const {
        Field f = *this;
        f.writing = Emit::if_true;
        return f;
    }
    constexpr Field only_if_not_empty() const {
        Field f = *this;
        f.writing = Emit::if_not_empty;
        return f;
    }
    constexpr Field cut_past_bound() const {
        static_assert(std::is_same_v<M, std::string> || std::is_same_v<M, std::optional<std::string>>,
                      "only a text is cut");
        Field f = *this;
        f.cut = true;
        return f;
    }
};

template <class K, class M>
using KindFor = std::conditional_t<std::is_void_v<K>, typename AutoKind<M>::type, K>;

// A member that must be present; always written.
template <class K = void, class O, class M>
constexpr auto required(std::string_view name, M O::* member, Bound bound = {}) {
    return Field<O, M, KindFor<K, M>>{name, member, Presence::required, Emit::always, false, bound};
}
// A `std::optional` member: absent or null gives none; left out when none.
template <class K = void, class O, class M>
constexpr auto optional(std::string_view name, M O::* member, Bound bound = {}) {
    return Field<O, M, KindFor<K, M>>{name, member, Presence::optional, Emit::omit_when_absent, false, bound};
}
// A member whose absence gives the member's initial value; null is not absence. Always written.
template <class K = void, class O, class M>
constexpr auto defaulted(std::string_view name, M O::* member, Bound bound = {}) {
    return Field<O, M, KindFor<K, M>>{name, member, Presence::defaulted, Emit::always, false, bound};
}

template <class K>
constexpr bool kind_bounded(const Bound& bound);
template <class T>
constexpr bool all_bounded();

template <class K>
constexpr bool kind_bounded(const Bound& bound) {
    if constexpr (std::is_same_v<K, kind::Json>) {
        return false;  // a free value's size is not known before it is read
    } else if constexpr (std::is_same_v<K, kind::String>) {
        return bound.bytes > 0;
    } else if constexpr (requires { typename K::element; }) {
        return kind_bounded<typename K::element>(bound);
    } else if constexpr (requires { typename K::items_of; }) {
        return bound.items > 0 && kind_bounded<typename K::items_of>(bound);
    } else if constexpr (requires { typename K::keyed; }) {
        return bound.items > 0 && bound.bytes > 0 && kind_bounded<typename K::keyed>(bound);
    } else if constexpr (requires { typename K::nested; }) {
        return all_bounded<typename K::nested>();
    } else {
        return true;
    }
}

// Whether every string, list and map member of `T`, and of every record and variant inside
// it, declares its bound.
template <class T>
constexpr bool all_bounded() {
    if constexpr (TaggedType<T>) {
        return []<std::size_t... I>(std::index_sequence<I...>) {
            return (all_bounded<std::variant_alternative_t<I, typename T::Value>>() && ...);
        }(std::make_index_sequence<std::variant_size_v<typename T::Value>>{});
    } else {
        constexpr auto fields = T::fields();
        return std::apply(
            [](const auto&... field) {
                return (kind_bounded<typename std::remove_cvref_t<decltype(field)>::kind>(field.bound) && ...);
            },
            fields);
    }
}

}  // namespace schema

// The text that names a record or variant in errors: "struct Name" or
// "struct variant Enum::Variant" (the variant's tag in upper camel case).
struct Expecting {
    std::string_view enum_name;  // empty for a record
    std::string_view name;       // record name, or the variant's tag

    std::string text() const;
    std::string array_text(std::size_t members) const;
};

namespace errors {
std::unexpected<ProtocolDecodeError> kind(const BufferedValue& value, std::string_view expected);
std::unexpected<ProtocolDecodeError> range(const BufferedValue& value, std::string_view expected);
std::unexpected<ProtocolDecodeError> length(std::size_t position, const std::string& expected, std::size_t consumed);
std::unexpected<ProtocolDecodeError> surplus(std::size_t total, std::size_t members, std::size_t consumed);
std::unexpected<ProtocolDecodeError> missing(std::string_view name, std::size_t consumed);
std::unexpected<ProtocolDecodeError> duplicate(std::string_view name, std::size_t consumed);
// A member past its bound; the error is marked so that a request can be answered.
std::unexpected<ProtocolDecodeError> past_bound(std::string_view name, std::size_t consumed);
std::unexpected<ProtocolDecodeError> unknown_variant(std::string_view found, const std::string_view* names,
                                                     std::size_t count, std::size_t consumed);
}  // namespace errors

namespace detail {

template <std::size_t N, class F>
constexpr void for_each_index(F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (f.template operator()<I>(), ...);
    }(std::make_index_sequence<N>{});
}

template <class T>
inline constexpr bool is_optional = false;
template <class X>
inline constexpr bool is_optional<std::optional<X>> = true;

Decoded<std::size_t> unit_index(BufferedValue&& value, const std::string_view* names, std::size_t count);

template <class E>
Decoded<E> decode_tagged(BufferedValue&& value);
template <class E>
void write_tagged(JsonWriter& out, const E& value);

}  // namespace detail

template <class T>
Decoded<T> decode_members(BufferedValue&& value, const Expecting& expecting);
template <class T>
void write_members(JsonWriter& out, const T& value);

// How one kind of member is read and written.
template <class K>
struct Codec;

template <>
struct Codec<kind::String> {
    static Decoded<std::string> decode(BufferedValue&& value);
    static void write(JsonWriter& out, const std::string& value) { out.string(value); }
};
template <>
struct Codec<kind::Boolean> {
    static Decoded<bool> decode(BufferedValue&& value);
    static void write(JsonWriter& out, bool value) { out.boolean(value); }
};
template <>
struct Codec<kind::Json> {
    static Decoded<nlohmann::json> decode(BufferedValue&& value);
    static void write(JsonWriter& out, const nlohmann::json& value) { out.json(value); }
};

template <class K>
    requires requires { K::word; }
struct Codec<K> {
    using T = typename K::type;
    static Decoded<T> decode(BufferedValue&& value) {
        if (auto* u = value.unsigned_integer()) {
            if (*u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(*u);
            return errors::range(value, K::word);
        }
        if (auto* n = value.negative_integer()) {
            if constexpr (std::is_signed_v<T>) {
                if (n->value >= static_cast<std::int64_t>(std::numeric_limits<T>::min()))
                    return static_cast<T>(n->value);
            }
            return errors::range(value, K::word);
        }
        return errors::kind(value, K::word);
    }
    static void write(JsonWriter& out, T value) {
        if constexpr (std::is_signed_v<T>)
            out.signed_integer(value);
        else
            out.unsigned_integer(value);
    }
};

template <class K>
struct Codec<kind::List<K>> {
    using T = typename kind::List<K>::type;
    static Decoded<T> decode(BufferedValue&& value) {
        auto* items = value.array();
        if (!items) return errors::kind(value, "a sequence");
        T out;
        out.reserve(items->size());
        for (auto& item : *items) {
            auto decoded = Codec<K>::decode(std::move(item));
            if (!decoded) return std::unexpected(std::move(decoded.error()));
            out.push_back(std::move(*decoded));
        }
        return out;
    }
    static void write(JsonWriter& out, const T& value) {
        out.begin_array();
        for (const auto& item : value) Codec<K>::write(out, item);
        out.end_array();
    }
};

template <class K>
struct Codec<kind::Map<K>> {
    using T = typename kind::Map<K>::type;
    static Decoded<T> decode(BufferedValue&& value) {
        auto* members = value.object();
        if (!members) return errors::kind(value, "a map");
        T out;
        for (auto& member : *members) {
            auto decoded = Codec<K>::decode(std::move(member.value));
            if (!decoded) return std::unexpected(std::move(decoded.error()));
            out.insert_or_assign(std::move(member.name), std::move(*decoded));
        }
        return out;
    }
    static void write(JsonWriter& out, const T& value) {
        out.begin_object();
        for (const auto& [name, item] : value) {
            out.key(name);
            Codec<K>::write(out, item);
        }
        out.end_object();
    }
};

template <class R>
struct Codec<kind::Record<R>> {
    static Decoded<R> decode(BufferedValue&& value) {
        return decode_members<R>(std::move(value), Expecting{{}, R::record_name});
    }
    static void write(JsonWriter& out, const R& value) {
        out.begin_object();
        write_members(out, value);
        out.end_object();
    }
};

template <class E>
struct Codec<kind::Unit<E>> {
    static constexpr auto& names = UnitNames<E>::names;
    static Decoded<E> decode(BufferedValue&& value) {
        auto index = detail::unit_index(std::move(value), names.data(), names.size());
        if (!index) return std::unexpected(std::move(index.error()));
        return static_cast<E>(*index);
    }
    static void write(JsonWriter& out, E value) { out.string(names[static_cast<std::size_t>(value)]); }
};

template <class K>
struct Codec<kind::Nullable<K>> {
    using T = typename kind::Nullable<K>::type;
    static Decoded<T> decode(BufferedValue&& value) {
        if (value.is_null()) return T{};
        auto decoded = Codec<K>::decode(std::move(value));
        if (!decoded) return std::unexpected(std::move(decoded.error()));
        return T{std::move(*decoded)};
    }
    static void write(JsonWriter& out, const T& value) {
        if (value)
            Codec<K>::write(out, *value);
        else
            out.null();
    }
};

template <class E>
struct Codec<kind::Tagged<E>> {
    static Decoded<E> decode(BufferedValue&& value) { return detail::decode_tagged<E>(std::move(value)); }
    static void write(JsonWriter& out, const E& value) { detail::write_tagged(out, value); }
};

namespace detail {

// Whether `value`, read as kind K, keeps within `bound`; a value not of the kind is left to
// its codec's error.
template <class K>
bool within(const schema::Bound& bound, const BufferedValue& value) {
    if constexpr (std::is_same_v<K, kind::String>) {
        const auto* text = value.string();
        return !text || bound.bytes == 0 || text->size() <= bound.bytes;
    } else if constexpr (requires { typename K::element; }) {
        return within<typename K::element>(bound, value);
    } else if constexpr (requires { typename K::items_of; }) {
        const auto* items = value.array();
        if (!items) return true;
        if (bound.items != 0 && items->size() > bound.items) return false;
        for (const auto& item : *items)
            if (!within<typename K::items_of>(bound, item)) return false;
        return true;
    } else if constexpr (requires { typename K::keyed; }) {
        const auto* members = value.object();
        if (!members) return true;
        if (bound.items != 0 && members->size() > bound.items) return false;
        for (const auto& member : *members) {
            if (bound.bytes != 0 && member.name.size() > bound.bytes) return false;
            if (!within<typename K::keyed>(bound, member.value)) return false;
        }
        return true;
    } else {
        return true;
    }
}

template <class M>
void cut_to(M& text, std::size_t most) {
    if constexpr (std::is_same_v<M, std::string>) {
        if (text.size() > most) text = base::cut_to_fit(text, most);
    } else if constexpr (std::is_same_v<M, std::optional<std::string>>) {
        if (text) cut_to(*text, most);
    }
}

template <class F, class T>
std::expected<void, ProtocolDecodeError> decode_field(const F& field, BufferedValue&& value, T& out) {
    using M = typename F::member_type;
    if (!field.cut && !within<typename F::kind>(field.bound, value))
        return errors::past_bound(field.name, value.consumed());
    if constexpr (is_optional<M>) {
        if (value.is_null()) {
            (out.*field.member).reset();
            return {};
        }
    }
    auto decoded = Codec<typename F::kind>::decode(std::move(value));
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    out.*field.member = std::move(*decoded);
    if (field.cut) cut_to(out.*field.member, field.bound.bytes);
    return {};
}

}  // namespace detail

// Reads a record's or variant's members from the object form or the array form.
template <class T>
Decoded<T> decode_members(BufferedValue&& value, const Expecting& expecting) {
    static constexpr auto fields = T::fields();
    constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
    T out{};
    std::optional<ProtocolDecodeError> failure;
    if (auto* members = value.object()) {
        std::array<bool, count> seen{};
        for (auto& member : *members) {
            detail::for_each_index<count>([&]<std::size_t I>() {
                constexpr auto& field = std::get<I>(fields);
                if (failure || member.name != field.name) return;
                if (seen[I]) {
                    failure = errors::duplicate(field.name, member.name_consumed).error();
                    return;
                }
                seen[I] = true;
                if (auto r = detail::decode_field(field, std::move(member.value), out); !r)
                    failure = std::move(r.error());
            });
            if (failure) return std::unexpected(std::move(*failure));
        }
        detail::for_each_index<count>([&]<std::size_t I>() {
            constexpr auto& field = std::get<I>(fields);
            if (!failure && !seen[I] && field.presence == schema::Presence::required)
                failure = errors::missing(field.name, value.consumed()).error();
        });
        if (failure) return std::unexpected(std::move(*failure));
        return out;
    }
    if (auto* items = value.array()) {
        detail::for_each_index<count>([&]<std::size_t I>() {
            constexpr auto& field = std::get<I>(fields);
            if (failure) return;
            if (I < items->size()) {
                if (auto r = detail::decode_field(field, std::move((*items)[I]), out); !r)
                    failure = std::move(r.error());
                return;
            }
            const bool needed = field.presence == schema::Presence::required ||
                                (field.presence == schema::Presence::optional && field.element_required);
            if (needed) failure = errors::length(I, expecting.array_text(count), value.consumed()).error();
        });
        if (failure) return std::unexpected(std::move(*failure));
        if (items->size() > count) return errors::surplus(items->size(), count, value.consumed());
        return out;
    }
    return errors::kind(value, expecting.text());
}

// Writes a record's or variant's members in declaration order by their presence rules.
template <class T>
void write_members(JsonWriter& out, const T& value) {
    static constexpr auto fields = T::fields();
    constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
    detail::for_each_index<count>([&]<std::size_t I>() {
        constexpr auto& field = std::get<I>(fields);
        using F = std::remove_cvref_t<decltype(field)>;
        using M = typename F::member_type;
        using C = Codec<typename F::kind>;
        const M& member = value.*field.member;
        if constexpr (detail::is_optional<M>) {
            if (member) {
                out.key(field.name);
                C::write(out, *member);
            } else if (field.writing != schema::Emit::omit_when_absent) {
                out.key(field.name);
                out.null();
            }
        } else {
            if constexpr (std::is_same_v<M, bool>) {
                if (field.writing == schema::Emit::if_true && !member) return;
            }
            if constexpr (requires { member.empty(); }) {
                if (field.writing == schema::Emit::if_not_empty && member.empty()) return;
            }
            out.key(field.name);
            C::write(out, member);
        }
    });
}

namespace detail {

struct TagSplit {
    std::size_t index;
    BufferedValue rest;  // the other members (object form) or the elements after the tag (array form)
};

// Which alternative a tag value names. `catch_all` enumerations take any other string as
// their last alternative and refuse every tag that is not a string.
Decoded<std::size_t> tag_index(const BufferedValue& tag, const std::string_view* names, std::size_t count,
                               bool catch_all);

Decoded<TagSplit> split_tag(BufferedValue&& value, std::string_view tag_member, std::string_view enum_name,
                            const std::string_view* names, std::size_t count, bool catch_all);

template <class E>
constexpr bool catch_all() {
    if constexpr (requires { E::catch_all; })
        return E::catch_all;
    else
        return false;
}

template <class E, std::size_t I>
Decoded<E> decode_alternative(BufferedValue&& rest) {
    using V = std::variant_alternative_t<I, typename E::Value>;
    Expecting expecting;
    if constexpr (requires { V::record_name; }) {
        expecting = Expecting{{}, V::record_name};
    } else {
        expecting = Expecting{E::enum_name, I < E::tags.size() ? E::tags[I] : std::string_view("other")};
    }
    auto decoded = decode_members<V>(std::move(rest), expecting);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    return E{typename E::Value(std::in_place_index<I>, std::move(*decoded))};
}

template <class E>
Decoded<E> decode_split(TagSplit&& split) {
    using Decoder = Decoded<E> (*)(BufferedValue&&);
    static constexpr auto decoders = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Decoder, sizeof...(I)>{&decode_alternative<E, I>...};
    }(std::make_index_sequence<std::variant_size_v<typename E::Value>>{});
    return decoders[split.index](std::move(split.rest));
}

template <class E>
Decoded<TagSplit> split(BufferedValue&& value) {
    return split_tag(std::move(value), E::tag_member, E::enum_name, E::tags.data(), E::tags.size(), catch_all<E>());
}

template <class E>
Decoded<E> decode_tagged(BufferedValue&& value) {
    auto parts = split<E>(std::move(value));
    if (!parts) return std::unexpected(std::move(parts.error()));
    return decode_split<E>(std::move(*parts));
}

template <class E>
void write_tagged(JsonWriter& out, const E& value) {
    out.begin_object();
    out.key(E::tag_member);
    out.string(E::tags[value.value.index()]);
    std::visit([&](const auto& alternative) { write_members(out, alternative); }, value.value);
    out.end_object();
}

}  // namespace detail

// One line of a tagged enumeration. Errors of reading the text and of the tag end in
// " at line L column C"; errors of the members carry no position.
template <TaggedType E>
Decoded<E> decode_line(std::string_view text) {
    auto value = read_json(text);
    if (!value) return decode_error(value.error().with_position(text), value.error().consumed);
    auto parts = detail::split<E>(std::move(*value));
    if (!parts) return decode_error(parts.error().with_position(text), parts.error().consumed);
    return detail::decode_split<E>(std::move(*parts));
}

template <TaggedType E>
std::string encode_line(const E& value) {
    JsonWriter out;
    detail::write_tagged(out, value);
    return out.take();
}

// Any record, list or map of records as a whole JSON text (the state files). Every error
// ends in " at line L column C".
template <class T>
Decoded<T> decode_document(std::string_view text, const ReadLimits& limits = {}) {
    auto value = read_json(text, limits);
    if (!value) return decode_error(value.error().with_position(text), value.error().consumed);
    auto decoded = Codec<typename AutoKind<T>::type>::decode(std::move(*value));
    if (!decoded) return decode_error(decoded.error().with_position(text), decoded.error().consumed);
    return decoded;
}

template <class T>
std::string encode_document(const T& value, bool pretty) {
    JsonWriter out(pretty);
    Codec<typename AutoKind<T>::type>::write(out, value);
    return out.take();
}

}  // namespace protocol
