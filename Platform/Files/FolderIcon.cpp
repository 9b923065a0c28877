#include "Platform/Files/FolderIcon.h"

#include <QFile>
#include <QUrl>

#include <memory>

// GLib names a structure member after one of Qt's keywords.
#undef signals
#include <gio/gio.h>

namespace Platform {

namespace {

constexpr const char* customIconAttribute = "metadata::custom-icon";

struct GObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Owned = std::unique_ptr<T, GObjectRelease>;

}  // namespace

std::optional<QString> folderCustomIconFile(const QString& folder) {
    const Owned<GFile> file(g_file_new_for_path(QFile::encodeName(folder).constData()));
    GError* error = nullptr;
    const Owned<GFileInfo> info(
        g_file_query_info(file.get(), customIconAttribute, G_FILE_QUERY_INFO_NONE, nullptr, &error));
    if (!info) {
        g_clear_error(&error);
        return std::nullopt;
    }
    const char* value = g_file_info_get_attribute_string(info.get(), customIconAttribute);
    if (!value || !*value) return std::nullopt;
    // File managers store an address; a bare absolute path is read the same way.
    const QString text = QString::fromUtf8(value);
    if (text.startsWith(u'/')) return text;
    const QUrl url(text);
    if (!url.isLocalFile() || !url.host().isEmpty()) return std::nullopt;
    return url.toLocalFile();
}

}  // namespace Platform
