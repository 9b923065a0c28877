#pragma once

#include "Agents/Setup/JSONValue.h"
#include "Agents/Setup/SetupEnvironment.h"
#include "Platform/Files/AtomicFile.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

// One agent's settings file, read whole and written back whole: never when the bytes would
// not change, after a backup of the previous bytes beside it, atomically, with the file's
// permissions kept on file and backup, at the target of a symbolic link.
struct HooksFile {
    QString path;
    QString agentDirectory;
    bool isTOML = false;

    // Without an agent folder, the folder that holds the file.
    explicit HooksFile(QString path, std::optional<QString> agentDirectory = std::nullopt, bool isTOML = false);

    static constexpr QLatin1StringView backupSuffix{".tolva-backup"};

    struct Text {
        QString text;
        std::optional<QByteArray> bytes;  // none: no file
    };
    // A missing file gives an empty text and no bytes; the error is the system's description.
    std::expected<Text, QString> readText() const;
    // The bytes of the file at the resolved path, none when nothing exists there.
    std::expected<std::optional<QByteArray>, QString> readBytes() const;
    // Writes nothing when `original` equals `bytes`. The rename step is for tests.
    std::expected<void, QString> write(const QByteArray& bytes, const std::optional<QByteArray>& original,
                                       const Platform::AtomicFile::Rename& rename = {}) const;
    std::expected<void, QString> write(const QString& text, const std::optional<QByteArray>& original) const;

    // A parsed JSON settings file with its indentation unit and final newline.
    struct Document {
        JSONValue value = JSONValue::object();
        QString indent = QStringLiteral("  ");
        bool endsWithNewline = true;
        std::optional<QByteArray> original;

        // No bytes give the empty document.
        static std::expected<Document, JSONValue::ParseError> parse(const std::optional<QByteArray>& data);
        QByteArray rendered() const;
        static QString detectIndent(const QString& text);
    };

    // Where each agent keeps its hooks.
    static HooksFile claude(const SetupEnvironment& environment, const QString& home);
    static HooksFile codex(const SetupEnvironment& environment, const QString& home);
    static HooksFile gemini(const SetupEnvironment& environment, const QString& home);
    static HooksFile qwen(const SetupEnvironment& environment, const QString& home);
    static HooksFile kimi(const SetupEnvironment& environment, const QString& home);
    static HooksFile qoder(const QString& home);
    static HooksFile codebuddy(const QString& home);
    static HooksFile droid(const QString& home);
    static HooksFile grok(const SetupEnvironment& environment, const QString& home);
    static HooksFile copilot(const SetupEnvironment& environment, const QString& home);
    static HooksFile cursor(const QString& home);
};
