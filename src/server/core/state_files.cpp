#include "server/core/state_files.h"

#include "server/core/log.h"
#include "server/protocol/file_io.h"

namespace server {

void save_state_file(const std::filesystem::path& path, const std::string& text) {
    if (auto saved = protocol::replace_private_file(path.string(), text, false); !saved)
        log::warn(log::core, "存不了", {{"path", path.string()}, {"err", saved.error().text()}});
}

void save_layout(const std::filesystem::path& path, const std::vector<protocol::LayoutProject>& layout) {
    save_state_file(path, protocol::encode_document(layout, true));
}

void save_edits(const std::filesystem::path& path, const std::vector<protocol::SessionEdit>& edits) {
    save_state_file(path, protocol::encode_document(edits, true));
}

}  // namespace server
