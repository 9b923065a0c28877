/*
 * Resolves symbolic links in a local file's path and its root, and reports the file's real path
 * when it lies elsewhere.
 */
#include "Files/Documents/OutsidePlace.h"

#include "Platform/Files/FileNameBytes.h"

#include <cstdlib>

namespace OutsidePlace {

namespace {

std::optional<QString> realPath(const QString& path) {
    // With a null buffer realpath allocates the result, so it is freed once decoded.
    char* real = ::realpath(Platform::encodedFileName(path).constData(), nullptr);
    if (!real) return std::nullopt;
    const QString resolved = Platform::decodedFileName(real);
    std::free(real);
    return resolved;
}

}  // namespace

std::optional<QString> of(const DocumentTarget& target) {
    if (target.machine || target.kind != DocumentTarget::Kind::file) return std::nullopt;
    const std::optional<QString> file = realPath(target.absolutePath());
    const std::optional<QString> root = realPath(target.root);
    if (!file || !root) return std::nullopt;
    // The added slash keeps "/work2/a" from counting as inside "/work"; "/" already ends in one.
    if (file->startsWith(*root == u"/" ? *root : *root + u'/')) return std::nullopt;
    return file;
}

}  // namespace OutsidePlace
