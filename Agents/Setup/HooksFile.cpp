#include "Agents/Setup/HooksFile.h"

#include "Agents/Setup/CodexConfig.h"
#include "Platform/Files/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <sys/stat.h>

namespace {

QString systemError(const QString& what, int code) {
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(code)));
}

// An agent's settings are a few kilobytes; the bound keeps a huge file out of memory.
constexpr std::size_t largestSettings = 16 << 20;

bool exists(const QString& path) {
    struct stat info{};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString join(const QString& folder, const QString& relative) { return QDir::cleanPath(folder + u'/' + relative); }

QString folderOrDefault(const SetupEnvironment& environment, const char* variable, const QString& fallback) {
    return SetupEnvironments::nonEmpty(environment, QString::fromLatin1(variable)).value_or(fallback);
}

}  // namespace

HooksFile::HooksFile(QString path, std::optional<QString> agentDirectory, bool isTOML)
    : path(std::move(path)), isTOML(isTOML) {
    this->agentDirectory = agentDirectory ? *agentDirectory : QFileInfo(this->path).path();
}

std::expected<std::optional<QByteArray>, QString> HooksFile::readBytes() const {
    const QString resolved = Platform::AtomicFile::resolvedPath(path);
    if (!exists(resolved)) return std::optional<QByteArray>();
    auto bytes = Platform::readRegularFile(resolved, {.max_bytes = largestSettings});
    if (!bytes) return std::unexpected(systemError(QStringLiteral("Couldn't read %1").arg(resolved), bytes.error()));
    return std::optional<QByteArray>(std::move(*bytes));
}

std::expected<HooksFile::Text, QString> HooksFile::readText() const {
    auto bytes = readBytes();
    if (!bytes) return std::unexpected(bytes.error());
    if (!*bytes) return Text{};
    return Text{QString::fromUtf8(**bytes), std::move(*bytes)};
}

std::expected<void, QString> HooksFile::write(const QString& text, const std::optional<QByteArray>& original) const {
    return write(text.toUtf8(), original);
}

std::expected<void, QString> HooksFile::write(const QByteArray& bytes, const std::optional<QByteArray>& original,
                                              const Platform::AtomicFile::Rename& rename) const {
    if (original && *original == bytes) return {};
    const QString resolved = Platform::AtomicFile::resolvedPath(path);
    // Someone else wrote the file since we read it: theirs stays, the next refresh retries.
    const auto current = readBytes();
    if (!current) return std::unexpected(current.error());
    if (*current != original)
        return std::unexpected(QStringLiteral("%1 changed while Tolva was updating it.").arg(resolved));
    const QString folder = QFileInfo(resolved).path();
    if (!QDir().mkpath(folder)) return std::unexpected(QStringLiteral("Couldn't create the folder %1.").arg(folder));

    std::optional<mode_t> mode;
    if (struct stat info{}; ::stat(QFile::encodeName(resolved).constData(), &info) == 0) mode = info.st_mode & 07777;
    if (original) {
        if (auto saved = Platform::AtomicFile::write(resolved + backupSuffix, *original, rename, mode); !saved)
            return std::unexpected(saved.error());
    }
    return Platform::AtomicFile::replace(resolved, bytes, original, rename, mode);
}

// MARK: documents

std::expected<HooksFile::Document, JSONValue::ParseError>
HooksFile::Document::parse(const std::optional<QByteArray>& data) {
    if (!data) return Document{};
    auto value = JSONValue::parse(*data);
    if (!value) return std::unexpected(value.error());
    const QString text = QString::fromUtf8(*data);
    return Document{std::move(*value), detectIndent(text), text.endsWith(u'\n') && !text.endsWith(u"\r\n"), data};
}

QByteArray HooksFile::Document::rendered() const {
    QString text;
    value.render(text, indent, 0);
    if (endsWithNewline) text += u'\n';
    return text.toUtf8();
}

QString HooksFile::Document::detectIndent(const QString& text) {
    // A CR LF pair is one character that is not a line feed, so such lines never split here.
    const QString lineFeedsOnly = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\r\r"));
    const QStringList lines = lineFeedsOnly.split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        qsizetype run = 0;
        while (run < lines[i].size() && (lines[i][run] == u' ' || lines[i][run] == u'\t')) ++run;
        if (run > 0) return lines[i].first(run);
    }
    return QStringLiteral("  ");
}

// MARK: where the agents keep their hooks

HooksFile HooksFile::claude(const SetupEnvironment& environment, const QString& home) {
    return HooksFile(join(folderOrDefault(environment, "CLAUDE_CONFIG_DIR", join(home, ".claude")), "settings.json"));
}

HooksFile HooksFile::codex(const SetupEnvironment& environment, const QString& home) {
    return HooksFile(join(CodexConfig::directory(environment, home), "hooks.json"));
}

HooksFile HooksFile::gemini(const SetupEnvironment& environment, const QString& home) {
    return HooksFile(join(folderOrDefault(environment, "GEMINI_CLI_HOME", home), ".gemini/settings.json"));
}

HooksFile HooksFile::qwen(const SetupEnvironment& environment, const QString& home) {
    return HooksFile(join(folderOrDefault(environment, "QWEN_HOME", join(home, ".qwen")), "settings.json"));
}

HooksFile HooksFile::kimi(const SetupEnvironment& environment, const QString& home) {
    return HooksFile(join(folderOrDefault(environment, "KIMI_CODE_HOME", join(home, ".kimi-code")), "config.toml"),
                     std::nullopt, true);
}

HooksFile HooksFile::qoder(const QString& home) {
    const QString international = join(home, ".qoder"), china = join(home, ".qoder-cn");
    const bool onlyChina = !QFileInfo(international).isDir() && QFileInfo(china).isDir();
    return HooksFile(join(onlyChina ? china : international, "settings.json"));
}

HooksFile HooksFile::codebuddy(const QString& home) { return HooksFile(join(home, ".codebuddy/settings.json")); }

HooksFile HooksFile::droid(const QString& home) { return HooksFile(join(home, ".factory/settings.json")); }

HooksFile HooksFile::grok(const SetupEnvironment& environment, const QString& home) {
    const QString folder = folderOrDefault(environment, "GROK_HOME", join(home, ".grok"));
    return HooksFile(join(folder, "hooks/tolva.json"), folder);
}

HooksFile HooksFile::copilot(const SetupEnvironment& environment, const QString& home) {
    const QString folder = folderOrDefault(environment, "COPILOT_HOME", join(home, ".copilot"));
    return HooksFile(join(folder, "hooks/tolva.json"), folder);
}

HooksFile HooksFile::cursor(const QString& home) { return HooksFile(join(home, ".cursor/hooks.json")); }
