/*
 * Reads a task's setup command from a JSON file in a folder and wraps a command line for sh.
 * Whatever keeps the file from yielding a command gives none.
 */
#include "Projects/TaskSetup.h"

#include "Platform/Files/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace TaskSetup {

std::optional<QString> command(const QString& folder) {
    QFile file;
    if (!Platform::openRegularFile(file, QDir(folder).filePath(fileName))) return std::nullopt;
    // Reading one byte past the limit reveals an oversized file without loading it whole.
    const QByteArray contents = file.read(sizeLimit + 1);
    if (file.error() != QFileDevice::NoError || contents.size() > sizeLimit) return std::nullopt;
    // With exceptions off, malformed input comes back as a discarded value.
    const auto json = nlohmann::json::parse(contents.begin(), contents.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    const auto setup = json.find("setup");
    if (setup == json.end()) return std::nullopt;
    const auto trimmed = [](const nlohmann::json& value) {
        return QString::fromStdString(value.get<std::string>()).trimmed();
    };
    if (setup->is_string()) {
        QString text = trimmed(*setup);
        if (text.isEmpty()) return std::nullopt;
        return text;
    }
    if (!setup->is_array()) return std::nullopt;
    QStringList parts;
    for (const auto& element : *setup) {
        // One element that isn't a string voids the whole list, while blank strings are just left
        // out.
        if (!element.is_string()) return std::nullopt;
        if (QString text = trimmed(element); !text.isEmpty()) parts.append(text);
    }
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QStringLiteral(" && "));
}

}  // namespace TaskSetup

QString shellCommand(const QString& command) {
    QString quoted = command;
    // A quote can't stand inside single quotes, so each one closes them, adds an escaped quote and
    // reopens: it's becomes 'it'\''s'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return QStringLiteral("sh -c '") + quoted + u'\'';
}
