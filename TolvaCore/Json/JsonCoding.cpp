/*
 * Implements the strict text forms and number checks that the record coding templates build on.
 * The UUID and date readers return none for bad text, which the QString-based serializers turn
 * into a Failure; the number readers throw directly. parse() and encode() are the two ends where
 * bytes enter and leave.
 */
#include "TolvaCore/Json/JsonCoding.h"

#include <QRegularExpression>

#include <cmath>

namespace JsonCoding {

QString uuidText(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> parseUuid(const QString& text) {
    // Anchored as a whole: "$" alone would also let a trailing line feed through.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    // The pattern is needed because QUuid::fromString() also accepts other spellings, such as one
    // in braces.
    if (!form.match(text).hasMatch()) return std::nullopt;
    return QUuid::fromString(text);
}

QString dateText(const QDateTime& date) { return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z'; }

std::optional<QDateTime> parseDate(const QString& text) {
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:(Z)|([+-])(\\d{2}):(\\d{2}))")));
    const auto match = form.match(text);
    if (!match.hasMatch()) return std::nullopt;
    auto number = [&](int group) { return match.captured(group).toInt(); };
    const QDate day(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    // After "Z" groups 9 and 10 are empty and read as 0, so they pass. QTime rejects hour 24 and
    // second 60.
    if (!day.isValid() || !time.isValid() || number(9) > 23 || number(10) > 59) return std::nullopt;
    int offset = 0;
    if (match.capturedLength(7) == 0) {
        // Seconds east of UTC: +02:00 gives (2 * 60 + 0) * 60 = 7200, so 12:00:00 becomes 10:00:00
        // UTC.
        offset = (number(9) * 60 + number(10)) * 60;
        if (match.captured(8) == u'-') offset = -offset;
    }
    const QDateTime date = QDateTime(day, time, Qt::OffsetFromUTC, offset).toUTC();
    // Only dates that can be written back in the same form.
    if (date.date().year() < 1 || date.date().year() > 9999) return std::nullopt;
    return date;
}

qint64 integer(const nlohmann::json& value) {
    if (value.is_number_integer()) {
        // nlohmann counts unsigned numbers as integers too, and above 2^63 - 1 the conversion
        // would wrap to a negative.
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            throw Failure("number out of range");
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^63 itself is out of range; every double below it converts exactly.
        if (std::trunc(number) == number && number >= -9223372036854775808.0 && number < 9223372036854775808.0)
            return static_cast<qint64>(number);
        throw Failure("not a whole number");
    }
    throw Failure(std::string("type must be number, but is ") + value.type_name());
}

// Takes floats up to 2^64 itself, since integer() refuses those from 2^63 on. The rest goes
// through integer() for its errors: -1.0 comes back as -1 and is then out of range, 1.5 throws
// there.
quint64 unsignedInteger(const nlohmann::json& value) {
    if (value.is_number_unsigned()) return value.get<quint64>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::trunc(number) == number && number >= 0 && number < 18446744073709551616.0)
            return static_cast<quint64>(number);
    }
    const qint64 whole = integer(value);
    if (whole < 0) throw Failure("number out of range");
    return quint64(whole);
}

void expectObject(const nlohmann::json& value, const char* what) {
    if (!value.is_object()) throw Failure(std::string(what) + " must be an object, but is " + value.type_name());
}

std::expected<nlohmann::json, DecodingError> parse(QByteArrayView bytes) {
    try {
        return nlohmann::json::parse(bytes.begin(), bytes.end());
    } catch (const std::exception& error) {
        return std::unexpected(DecodingError{QString::fromUtf8(error.what())});
    }
}

QByteArray encode(const nlohmann::json& value) {
    // nlohmann sorts object keys and never escapes "/"; invalid UTF-8 cannot come from QString.
    const std::string text = value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray::fromStdString(text);
}

}  // namespace JsonCoding
