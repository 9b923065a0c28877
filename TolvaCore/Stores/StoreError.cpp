/*
 * Turns any store error into readable text; a file system message is passed through as it is, the
 * others are wrapped in a sentence.
 */
#include "TolvaCore/Stores/StoreError.h"

QString describe(const StoreError& error) {
    struct Describe {
        QString operator()(const ProjectStoreError& e) const {
            return QStringLiteral("The file was saved by a newer version of Tolva (file version %1).")
                .arg(e.unsupportedVersion);
        }
        QString operator()(const FileSystemError& e) const { return e.message; }
        QString operator()(const DecodingError& e) const {
            return QStringLiteral("The data couldn't be read because it isn't in the correct format (%1).")
                .arg(e.message);
        }
    };
    // Visiting needs an overload for each alternative, so a new StoreError type must get one
    // above.
    return std::visit(Describe{}, error);
}
