#pragma once

#include "Platform/Files/AtomicFile.h"
#include "TolvaCore/Stores/StoreError.h"

#include <expected>
#include <optional>

// One versioned JSON file of the application's stores. Reading never changes the
// file; writing creates the folder and replaces the file atomically.
class JsonStoreFile {
public:
    struct Document {
        qint64 version;
        nlohmann::json json;
    };

    explicit JsonStoreFile(QString path, Platform::AtomicFile::Rename rename = {});

    const QString& path() const { return path_; }

    // The document with its "version", read first on its own; none when there is no file.
    std::expected<std::optional<Document>, StoreError> read() const;
    // The same from the file's bytes.
    static std::expected<Document, StoreError> parse(const QByteArray& bytes);
    std::expected<void, StoreError> write(const nlohmann::json& document) const;

    // Runs a decoding step, turning what it throws into a DecodingError.
    template <class Decode>
    static auto decoding(Decode decode) -> std::expected<decltype(decode()), StoreError> {
        try {
            return decode();
        } catch (const std::exception& error) {
            return std::unexpected(DecodingError{QString::fromUtf8(error.what())});
        }
    }

private:
    QString path_;
    Platform::AtomicFile::Rename rename_;
};
