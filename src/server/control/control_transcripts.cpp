/*
 * Serves transcripts, transcript images, completions and dropped files. Paths to transcripts and
 * images are first checked against what the session has recorded. The slower requests take a slot
 * and start a reply task that owns its inputs, does file work through `runtime::blocking` and
 * answers through the slot. Failures inside those tasks mostly become a short error word in the
 * answer, while a failed completion becomes an empty list. The registry mutex is held only in
 * short blocks that close before a coroutine suspends.
 */
#include "server/control/control_handlers.h"

#include "base/base64.h"
#include "server/complete/complete.h"
#include "server/files/drops.h"
#include "server/files/service.h"
#include "server/daemon/registry.h"
#include "server/transcript/access.h"
#include "server/transcript/image.h"

#include <cstdlib>

namespace server {

using runtime::Task;
using Event = protocol::ControlEvent;

namespace {

std::optional<std::string> home_from_environment() {
    const char* home = std::getenv("HOME");
    // The null test comes first because building a `std::string` from a null pointer is undefined.
    return home ? std::optional<std::string>(home) : std::nullopt;
}

}  // namespace

// Looks up the session's recorded paths under the lock, then tests the path in a blocking job. The
// job works on copies, so `access` is still intact to be returned.
Task<std::expected<transcript::TranscriptAccess, std::string>>
check_transcript_access(ServerState& state, const std::string& session, const std::string& path) {
    transcript::TranscriptAccess access{{}, home_from_environment()};
    {
        // The block ends before the `co_await` below: a suspended coroutine must not keep the
        // registry locked, and may resume on another thread.
        Lock lock(state.registry_mutex);
        const auto found = state.registry.sessions.find(session);
        if (found == state.registry.sessions.end()) co_return std::unexpected("no-session");
        access.recorded = transcript::recorded_for(path, found->second.hook.transcript_paths);
    }
    // Resolving links touches the file system: never on a worker thread.
    auto check = [path, access] { return access.allows(path); };
    const bool allowed = co_await runtime::blocking(std::move(check));
    if (!allowed) co_return std::unexpected("not-allowed");
    co_return access;
}

Task<void> handle_transcript_open(ControlConnection& connection, Request::TranscriptOpen& request) {
    // Whatever is open under this id is closed before the check suspends, so the old transcript
    // does not go on while the new path is being tested.
    connection.transcripts.close(request.id);
    auto access = co_await check_transcript_access(*connection.state, request.session, request.path);
    // A failed check is passed in as well, so `open` is the one place that yields a refusal.
    auto refusal = connection.transcripts.open(request, std::move(access), connection.replies, connection.pages);
    if (!refusal) co_return;
    const Event error{Event::TranscriptError{request.id, std::move(*refusal)}};
    co_await connection.write(error);
}

// An older page holds its place among the tasks in flight until it is written.
Task<void> handle_transcript_older(ControlConnection& connection, Request::TranscriptOlder& request) {
    auto slot = co_await connection.slot_for("transcript_older", request.id);
    if (!slot) co_return;
    // The slot is moved into shared ownership, so it can outlive this handler.
    connection.transcripts.older(request, std::make_shared<AnswerSlot>(std::move(*slot)));
}

Task<void> handle_transcript_close(ControlConnection& connection, Request::TranscriptClose& request) {
    connection.transcripts.close(request.id);
    co_return;
}

namespace {

// Answers both outcomes of the access check. With a `refusal` set, it starts out as the answer's
// error, and neither room nor file is touched.
Task<void> reply_transcript_image(std::string id, std::string path, std::uint64_t at, std::uint64_t index,
                                  std::optional<std::string> refusal, std::string party, AnswerSlot slot) {
    Event::TranscriptImage answer{std::move(id), std::nullopt, std::nullopt, std::move(refusal)};
    // Declared outside the block so that the share lasts until it is handed over with the answer.
    runtime::PartyShare room;
    if (!answer.error) {
        // Room is taken before reading, and the amount is fixed because the image's size is not
        // yet known here.
        room = co_await slot.room_for(transcript::image_room_bytes);
        auto read = [path = std::move(path), at, index] {
            return transcript::read_image(path, at, static_cast<std::size_t>(index));
        };
        try {
            auto image = co_await runtime::blocking(std::move(read), party);
            if (image) {
                answer.data = std::move(image->data);
                answer.media_type = std::move(image->media_type);
            } else {
                // The reader's own error word is kept; "unreadable" is for exceptions.
                answer.error = std::move(image.error());
            }
        } catch (...) {
            answer.error = "unreadable";
        }
    }
    const Event event{std::move(answer)};
    std::move(slot).answer(event, std::move(room));
}

}  // namespace

// The check is awaited here but its refusal is not written here: it travels to the reply task,
// which answers through the slot.
Task<void> handle_transcript_image(ControlConnection& connection, Request::TranscriptImage& request) {
    auto slot = co_await connection.slot_for("transcript_image", request.id);
    if (!slot) co_return;
    auto access = co_await check_transcript_access(*connection.state, request.session, request.path);
    std::optional<std::string> refusal;
    if (!access) refusal = std::move(access.error());
    connection.start(reply_transcript_image(request.id, request.path, request.at, request.index, std::move(refusal),
                                            party_of(connection.origin), std::move(*slot)));
}

namespace {

// Owns the request, since the dispatcher's copy is gone by the time this finishes.
Task<void> reply_completions(std::shared_ptr<ServerState> state, Request::Complete request, AnswerSlot slot) {
    auto folder = session_working_directory(*state, request.session);
    std::vector<protocol::Item> items;
    try {
        items =
            co_await complete::complete(state->file_lists, request.kind, request.query,
                                        request.agent.value_or("claude"), std::move(folder), home_from_environment());
    } catch (...) {
        // A failure looks to the client like a search without matches.
        items.clear();
    }
    // The id is moved out last, once the search no longer needs the request.
    const Event answer{Event::Completions{std::move(request.id), std::move(items), std::nullopt}};
    std::move(slot).answer(answer);
}

// Decoding happens in the same blocking job as the write. The data "aGk=" is stored as the two
// bytes "hi", and text that does not decode gives "bad-data" with nothing written.
std::expected<std::filesystem::path, std::string> store_drop(const std::string& folder, const std::string& name,
                                                             const std::string& data) {
    const auto content = base::base64_decode(data);
    if (!content) return std::unexpected("bad-data");
    return drops::save_drop(folder, name, *content);
}

// A device's drop lands only where its workspace requests may reach.
Task<std::expected<std::filesystem::path, std::string>> drop_file(ServerState& state, Request::Drop request,
                                                                  std::optional<std::string> origin) {
    {
        // Tested apart from the folder, so an unknown session gives "no-session" and a known one
        // without a folder "no-directory".
        Lock lock(state.registry_mutex);
        if (!state.registry.sessions.contains(request.session)) co_return std::unexpected("no-session");
    }
    auto folder = session_working_directory(state, request.session);
    if (!folder) co_return std::unexpected("no-directory");
    // Without an origin the drop is local and skips this test.
    if (origin) {
        // Capturing by reference works because this frame stays suspended, with its locals alive,
        // until the job is done.
        const auto reach = [&state, &origin, &folder] {
            return files::resolve_path(state.files_shared, origin, *folder).has_value();
        };
        bool allowed = false;
        try {
            allowed = co_await runtime::blocking(reach, party_of(origin));
        } catch (...) {
            // A check that throws counts as a refusal.
            allowed = false;
        }
        if (!allowed) co_return std::unexpected("not-allowed");
    }
    // The last use of `folder` and the request: both are moved from here on.
    auto store = [folder = std::move(*folder), name = std::move(request.name), data = std::move(request.data)] {
        return store_drop(folder, name, data);
    };
    try {
        co_return co_await runtime::blocking(std::move(store), party_of(origin));
    } catch (...) {
        co_return std::unexpected("unwritable");
    }
}

Task<void> reply_dropped(std::shared_ptr<ServerState> state, Request::Drop request, std::optional<std::string> origin,
                         AnswerSlot slot) {
    // Copied before the request is moved into `drop_file`, as the answer still needs it.
    std::string id = request.id;
    const auto stored = co_await drop_file(*state, std::move(request), std::move(origin));
    Event::Dropped answer{std::move(id), std::nullopt, std::nullopt};
    if (stored)
        answer.path = stored->string();
    else
        answer.error = stored.error();
    const Event event{std::move(answer)};
    std::move(slot).answer(event);
}

}  // namespace

Task<void> handle_complete(ControlConnection& connection, Request::Complete& request) {
    auto slot = co_await connection.slot_for("complete", request.id);
    if (!slot) co_return;
    connection.start(reply_completions(connection.state, std::move(request), std::move(*slot)));
}

// A drop holds its data until it is written: it counts in the connection's tasks in flight
// and in its party's room.
Task<void> handle_drop(ControlConnection& connection, Request::Drop& request) {
    // Counts the encoded size, which is what is held in memory: 3 bytes of file arrive as 4
    // characters and count as 4.
    auto slot = co_await connection.slot_for("drop", request.id, request.data.size());
    if (!slot) co_return;
    connection.start(reply_dropped(connection.state, std::move(request), connection.origin, std::move(*slot)));
}

}  // namespace server
