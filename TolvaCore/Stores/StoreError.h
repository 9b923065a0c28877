#pragma once

#include "TolvaCore/Json/JsonCoding.h"

#include <QString>

#include <variant>

// The one case of a store's own error: the file comes from a version of the
// application that this build does not read. Callers take it to mean "newer".
struct ProjectStoreError {
    qint64 unsupportedVersion;
    bool operator==(const ProjectStoreError&) const = default;
};

// Reading, writing or creating the file or its folder failed.
struct FileSystemError {
    QString message;
    bool operator==(const FileSystemError&) const = default;
};

// Why a store's load or save failed.
using StoreError = std::variant<ProjectStoreError, FileSystemError, DecodingError>;

// A sentence for logs and alerts.
QString describe(const StoreError& error);
