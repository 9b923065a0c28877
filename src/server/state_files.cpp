/*
 * Saves the layout and the session edits as encoded documents, each replacing its file in one
 * step; a failure is logged and not reported to the caller.
 */
#include "server/state_files.h"

#include "server/log.h"
#include "server/protocol/file_io.h"

#include <cstdio>

#include <cerrno>

namespace server {

namespace {

Result<> replace_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::path temporary = path;
    // For "layout.json" this gives "layout.json.tmp" in the same directory, so the rename stays
    // within one file system and a reader of `path` finds either the old text or the new, not a
    // half-written one.
    temporary.replace_extension("json.tmp");
    auto fd = protocol::open_private_file(temporary.string());
    if (!fd) return fail(fd.error());
    if (auto written = protocol::write_and_close(*fd, text, false); !written) return written;
    if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(Error::os(errno));
    return {};
}

}  // namespace

void save_state_file(const std::filesystem::path& path, const std::string& text) {
    if (auto saved = replace_file(path, text); !saved)
        log::warn(log::core, "存不了", {{"path", path.string()}, {"err", saved.error().text()}});
}

void save_layout(const std::filesystem::path& path, const std::vector<protocol::LayoutProject>& layout) {
    save_state_file(path, protocol::encode_document(layout, true));
}

void save_edits(const std::filesystem::path& path, const std::vector<protocol::SessionEdit>& edits) {
    save_state_file(path, protocol::encode_document(edits, true));
}

}  // namespace server
