#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/core/log.h"
#include "server/files/confine.h"
#include "server/protocol/layout_records.h"
#include "server/protocol/workspace.h"
#include "server/runtime/channels.h"
#include "server/runtime/party_rooms.h"
#include "server/runtime/runtime.h"

namespace server {
class BufferedReader;
class ByteWriter;
}  // namespace server

namespace server::files {

// What the file service uses of the daemon's shared state, built beside it.
struct Shared {
    runtime::Budget& git_output;             // until each client has read its own
    runtime::PartyRooms& git_output_shares;  // of `git_output`, each party's
    runtime::PartyRooms& device_descriptors;
    log::RepeatLimit& refused_openings;
    std::mutex& registry_mutex;  // held while `layout` is read
    const std::vector<protocol::LayoutProject>& layout;
};

// Serves the one request of a workspace connection: checks its paths, does the operation,
// writes the reply line (and raw bytes where the operation sends content) and ends the
// sending side. `device` is the paired device of a network-link stream, absent for the
// daemon's own socket; `party` names whom the connection serves (a device, a local program)
// for its share of the rooms all parties share. Every outcome is a reply; nothing propagates.
runtime::Task<void> handle_request(std::unique_ptr<BufferedReader> reader, std::unique_ptr<ByteWriter> writer,
                                   protocol::WorkspaceRequest request, std::optional<std::string> device,
                                   std::string party, std::shared_ptr<Shared> shared);

// The projects' folders, "~" expanded, in layout order: what a paired device may reach.
std::vector<std::string> project_roots(Shared& shared);

// At most this many paths in one request's list.
inline constexpr std::size_t max_listed_paths = 100'000;

// line_counts leaves out files longer than this, whatever the request's limit.
inline constexpr std::uint64_t max_counted_bytes = 0x4000000;

// The path to use for a client's path text, or none when the connection may not reach it.
std::optional<std::filesystem::path> resolve_path(Shared& shared, const std::optional<std::string>& device,
                                                  const std::string& text);

}  // namespace server::files
