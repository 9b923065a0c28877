/*
 * Loads one window's JSON object of texts into memory, answers reads from there and writes the
 * whole object back once something has changed. setValue() marks the change and arms a single
 * timer; the timer and close() both end in write(), which does nothing unless changed_ is set.
 */
#include "Platform/SceneStorage.h"

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/RegularFile.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

namespace Platform {

namespace {

// A window's few values; a longer file is not ours to read.
constexpr std::size_t largestScene = 1 << 20;

QMap<QString, QString> readValues(const QString& path) {
    const auto bytes = readRegularFile(path, {largestScene});
    if (!bytes) return {};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (!document.isObject()) return {};
    QMap<QString, QString> values;
    const QJsonObject object = document.object();
    for (auto member = object.begin(); member != object.end(); ++member) {
        // Anything but texts means the file is not ours to read.
        if (!member.value().isString()) return {};
        values.insert(member.key(), member.value().toString());
    }
    return values;
}

}  // namespace

// The initialisers rely on the order of the fields in the class: path_ is built from folder_,
// because the parameter has been moved from by then, and values_ is read from path_.
SceneStorage::SceneStorage(QString folder, const QUuid& window, MainExecutor& executor)
    : folder_(std::move(folder)),
      path_(folder_ + u'/' + window.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json")),
      executor_(executor), values_(readValues(path_)) {}

SceneStorage::~SceneStorage() { (void)close(); }

std::optional<QString> SceneStorage::value(const QString& key) const {
    const auto found = values_.constFind(key);
    if (found == values_.constEnd()) return std::nullopt;
    return *found;
}

void SceneStorage::setValue(const QString& key, const std::optional<QString>& value) {
    // This compares optionals, so removing an absent key is no change either.
    if (this->value(key) == value) return;
    if (value)
        values_.insert(key, *value);
    else
        values_.remove(key);
    changed_ = true;
    // An armed timer is left alone: it writes the map as it stands when it fires, and pushing it
    // back would let steady changes put off the write without end.
    if (scheduledFlush_.isPending()) return;
    scheduledFlush_ = executor_.schedule(flushInterval, [this] { (void)write(); });
}

std::expected<void, QString> SceneStorage::close() {
    // The timer's callback holds this, so it must not outlive the object.
    scheduledFlush_.cancel();
    return write();
}

QString SceneStorage::path() const { return path_; }

std::expected<void, QString> SceneStorage::write() {
    if (!changed_) return {};
    if (!QDir().mkpath(folder_)) return std::unexpected(QStringLiteral("cannot create %1").arg(folder_));
    QJsonObject object;
    for (auto value = values_.constBegin(); value != values_.constEnd(); ++value) object.insert(value.key(), *value);
    auto written = AtomicFile::write(path_, QJsonDocument(object).toJson(QJsonDocument::Compact));
    if (written) changed_ = false;
    return written;
}

}  // namespace Platform
