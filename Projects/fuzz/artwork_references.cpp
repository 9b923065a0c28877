// Pages, README files, listings and drawings of another machine's project come from that
// machine: any text must give references that stay inside the project, and never crash.

#include "Projects/Artwork/ProjectArtworkFinder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace ProjectArtworkFinder;

namespace {

void mustStayInside(const std::optional<QString>& path) {
    if (!path) return;
    const QStringList parts = path->split(u'/');
    if (path->startsWith(u'/') || parts.contains(u"..") || parts.contains(u".") || parts.contains(QString()))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    for (const LinkIcon& icon : htmlLinkIcons(text))
        for (const QString& path : publicPathAlternatives(icon.href, QStringLiteral("web"))) mustStayInside(path);
    for (const QString& source : readmeImageSources(text))
        mustStayInside(resolveReference(source, QStringLiteral("docs")));
    for (const QString& path : listedPaths(bytes)) {
        if (const auto candidate = fileCandidate(path); candidate && candidate->path != path) std::abort();
    }
    svgVariant(bytes, true);
    svgVariant(bytes, false);
    return 0;
}
