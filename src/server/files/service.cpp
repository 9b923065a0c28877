/*
 * Answers one workspace request per call: handle_request hands the decoded request to the Dispatch
 * overload for its kind. An overload resolves the paths first and answers that the request is not
 * allowed if one is out of reach, then does the file work, mostly on the blocking pool, and writes
 * the reply. A connection that names a device is confined to the project folders, and its changes
 * pass a further test for places its git could run programs from. Folder listings are streamed in
 * batches; most other file results come back as one reply.
 */
#include "server/files/service.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <array>
#include <cerrno>

#include "base/base64.h"
#include "base/fd.h"
#include "server/core/descriptor_room.h"
#include "server/files/confine.h"
#include "server/files/connection_io.h"
#include "server/files/content_transfer.h"
#include "server/files/git_guarded_files.h"
#include "server/files/git_request.h"
#include "server/files/paths.h"
#include "server/protocol/codec.h"
#include "server/core/user.h"

namespace fs = std::filesystem;

namespace server::files {
namespace {

using protocol::WorkspaceReply;
using protocol::WorkspaceRequest;
using runtime::Task;
using namespace boost::asio::experimental::awaitable_operators;

WorkspaceReply reply_of(const Done& done) { return done ? WorkspaceReply{} : reply_of(done.error()); }

// A folder's entries, taken a batch at a time: a reply to a folder of any size holds one
// batch while the client reads.
class FolderListing {
public:
    FolderListing() = default;  // lists nothing
    static std::expected<FolderListing, IoError> open(const fs::path& path) {
        DIR* dir = ::opendir(path.c_str());
        // The error is read at once, while errno still belongs to opendir.
        if (dir == nullptr) return std::unexpected(IoError::last());
        return FolderListing(path, dir);
    }

    // The next entries as JSON, comma-separated; empty once every entry was taken.
    std::string next_batch() {
        constexpr std::size_t batch_bytes = 0x10000;
        std::string batch;
        // The size is tested before each entry, so a batch may pass 64 KiB by its last entry. An
        // entry's JSON is never empty, so an empty batch can mean only that the folder is
        // exhausted.
        while (batch.size() < batch_bytes) {
            const dirent* entry = ::readdir(dir_.get());
            if (entry == nullptr) break;
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (!batch.empty()) batch.push_back(',');
            batch += protocol::encode_document(entry_of(name), false);
        }
        return batch;
    }

private:
    struct CloseDir {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };

    FolderListing(fs::path path, DIR* dir) : path_(std::move(path)), dir_(dir) {}

    protocol::ListEntry entry_of(std::string_view name) const {
        protocol::ListEntry item{lossy_utf8(name), false, std::nullopt, std::nullopt};
        // The file is looked up by the name's own bytes; the converted name in the reply might not
        // lead back to it.
        const fs::path full = path_ / std::string(name);
        struct stat info;
        // Following the link first lists a link to a folder as a folder. A dangling link falls
        // back to the link itself, and an entry that fails both calls is still listed, by name
        // alone.
        if (::stat(full.c_str(), &info) == 0 || ::lstat(full.c_str(), &info) == 0) {
            item.dir = S_ISDIR(info.st_mode);
            if (!item.dir) item.size = static_cast<std::uint64_t>(info.st_size);
            item.modified = modified_secs(info);
        }
        return item;
    }

    // Kept because readdir gives bare names, which need the folder in front of them for stat.
    fs::path path_;
    std::unique_ptr<DIR, CloseDir> dir_;
};

// The reply {"entries":[...]} written as the folder is read, under the client's pace.
Task<void> list_folder(const fs::path& path, ByteWriter& writer, const std::string& party) {
    // Two layers: the outer is empty when the blocking call threw, the inner holds the error when
    // the folder would not open.
    std::optional<std::expected<FolderListing, IoError>> listing;
    const auto open = [&path] { return FolderListing::open(path); };
    const auto next = [&listing] { return (*listing)->next_batch(); };
    try {
        listing = co_await runtime::blocking(open, party);
    } catch (...) {
        // A handler cannot co_await, so the failure is only noted here and answered below.
        listing.reset();
    }
    if (!listing) co_return co_await finish(writer, error_reply("failed"));
    if (!*listing) co_return co_await finish(writer, reply_of(io_error_code(listing->error())));
    // The opening goes out together with the first batch. Batches A and B make {"entries":[A, then
    // ,B and last ]}; an empty folder makes {"entries":[]} in a single write.
    std::string piece = R"({"entries":[)";
    for (bool first = true;; first = false) {
        std::optional<std::string> batch;
        try {
            batch = co_await runtime::blocking(next, party);
        } catch (...) {
            batch.reset();  // the line stays unfinished: the client sees no reply
        }
        if (!batch) break;
        if (batch->empty()) {
            piece += "]}\n";
            co_await writer.write_all(piece);
            break;
        }
        if (!first) piece.push_back(',');
        piece += *batch;
        // A failed write ends the loop, so the rest of the folder is not read for a client that no
        // longer takes it.
        if (!co_await writer.write_all(piece)) break;
        piece.clear();
    }
    // Reached after a complete reply and a broken one alike; the early error replies above end
    // through finish instead.
    writer.shutdown();
}

WorkspaceReply stamp_of(const fs::path& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return reply_of(io_error_code(IoError::last()));
    WorkspaceReply reply;
    // Size, then seconds: 12 bytes changed at second 1700000000 give "12:1700000000". A time
    // before 1970 counts as 0.
    reply.stamp = std::to_string(info.st_size) + ":" + std::to_string(modified_secs(info).value_or(0));
    return reply;
}

// Counted a piece at a time, so no file is ever held whole; none once its requester has gone.
std::optional<std::uint64_t> line_count(const fs::path& path, std::uint64_t limit) {
    constexpr std::size_t binary_test_bytes = 8192;
    const base::Fd file = base::open_regular_file(path.c_str());
    struct stat info;
    // The size comes from the open descriptor, so it belongs to the very file that is read. A file
    // of exactly `limit` bytes is still counted.
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || static_cast<std::uint64_t>(info.st_size) > limit)
        return std::nullopt;
    std::array<char, 0x10000> buffer;
    std::uint64_t read_bytes = 0;
    std::uint64_t lines = 0;
    // Starts as a line end, so that an empty file has 0 lines.
    char last = '\n';
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        // Asked after each read, so a cancelled count stops within one buffer's worth of work.
        if (n < 0 || runtime::work_cancelled()) return std::nullopt;
        if (n == 0) break;
        const std::string_view piece(buffer.data(), static_cast<std::size_t>(n));
        // A NUL byte in the first 8192 bytes marks the file as binary, however the reads are cut:
        // after a first read of 5000 bytes, 3192 bytes of the next piece are searched.
        if (read_bytes < binary_test_bytes &&
            piece.substr(0, binary_test_bytes - read_bytes).find('\0') != std::string_view::npos)
            return std::nullopt;
        read_bytes += piece.size();
        if (read_bytes > limit) return std::nullopt;  // it grew past the limit while being read
        lines += static_cast<std::uint64_t>(std::count(piece.begin(), piece.end(), '\n'));
        last = piece.back();
    }
    // A last line without a line end counts too: "a\nb" and "a\nb\n" both have 2 lines.
    if (last != '\n') ++lines;
    return lines;
}

WorkspaceReply remove_path(const fs::path& path) {
    struct stat info;
    std::error_code ec;
    // lstat sees a link to a folder as a link, so unlink removes the link and leaves the folder
    // alone. A missing path also goes to unlink, whose ENOENT becomes "not-found".
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        fs::remove_all(path, ec);  // links inside are removed as links, never followed
    } else if (::unlink(path.c_str()) != 0) {
        ec = std::error_code(errno, std::generic_category());
    }
    if (ec) return reply_of(io_error_code(IoError::os(ec.value())));
    return {};
}

// What a connection may reach: anything for the Mac's own, the projects for a device.
AllowedRoots roots_for(Shared& shared, const std::optional<std::string>& device) {
    if (!device) return std::nullopt;
    return project_roots(shared);
}

// Whether every path below `dir` is within reach: one pass against one snapshot of the
// roots, on the blocking pool.
Task<bool> all_within(const AllowedRoots& roots, const fs::path& dir, const std::vector<std::string>& paths,
                      const std::string& party) {
    try {
        co_return co_await runtime::blocking(
            [&roots, &dir, &paths] {
                // Built once for all the paths, not once for each.
                const Confinement confinement(roots);
                return std::all_of(paths.begin(), paths.end(), [&](const std::string& path) {
                    return confinement.confine((dir / path).string()).has_value();
                });
            },
            party);
    } catch (...) {
        // A check that could not be finished counts as out of reach.
        co_return false;
    }
}

// The operations, one overload for each kind of request. It holds references only, so the
// coroutine that owns the reader, the writer and the request must outlive each of its tasks.
struct Dispatch {
    BufferedReader& reader;
    ByteWriter& writer;
    Shared& shared;
    const std::optional<std::string>& device;
    const std::string& party;

    std::optional<fs::path> resolve(const std::string& text) { return resolve_path(shared, device, text); }

    // For a device, whether a change to `path` could plant what its git would run.
    Task<bool> guarded(const fs::path& path) {
        // Requests without a device skip the check and the trip to the blocking pool.
        if (!device) co_return false;
        const auto roots = project_roots(shared);
        co_return co_await runtime::blocking([&path, &roots] { return could_plant_git_programs(path, roots); }, party);
    }

    // A path the request changes.
    Task<std::optional<fs::path>> resolve_change(const std::string& text) {
        auto path = resolve(text);
        // A guarded path comes back as none, just like one out of reach, so callers need one test
        // and the client cannot tell the two apart.
        if (path && co_await guarded(*path)) co_return std::nullopt;
        co_return path;
    }

    Task<void> operator()(WorkspaceRequest::List& request) {
        auto path = resolve(request.path);
        if (!path) co_return co_await finish(writer, not_allowed());
        co_await list_folder(*path, writer, party);
    }

    Task<void> operator()(WorkspaceRequest::Stamp& request) {
        auto path = resolve(request.path);
        if (!path) co_return co_await finish(writer, not_allowed());
        co_await finish(writer, co_await run_blocking(party, [&path] { return stamp_of(*path); }));
    }

    Task<void> operator()(WorkspaceRequest::LineCounts& request) {
        // Refused whole and before any path is looked at, not cut down to the first paths.
        if (request.paths.size() > max_listed_paths) co_return co_await finish(writer, error_reply("too-large"));
        // Taken before the work moves to the pool, so every path is judged by the same roots and
        // the registry lock is not held while counting.
        const AllowedRoots roots = roots_for(shared, device);
        auto count = [&roots, &request] {
            const Confinement confinement(roots);
            std::map<std::string, std::uint64_t> counts;
            for (const auto& text : request.paths) {
                if (runtime::work_cancelled()) break;
                // A path that is out of reach or cannot be counted is left out of the map, with no
                // error for it. The others are keyed by the text the client sent, not by the
                // resolved path.
                if (auto path = confinement.confine(expand_home(text)))
                    if (auto count = line_count(*path, std::min(request.limit, max_counted_bytes)))
                        counts[text] = *count;
            }
            WorkspaceReply reply;
            reply.counts = std::move(counts);
            return reply;
        };
        // Counting may take minutes: a client that leaves stops it.
        auto counted = co_await (run_blocking(party, count) || watch_client_close(reader));
        // Index 0 means the count finished first. Otherwise the client has left and no reply is
        // written.
        if (counted.index() == 0) co_await finish(writer, std::get<0>(counted));
    }

    Task<void> operator()(WorkspaceRequest::Create& request) {
        auto path = co_await resolve_change(request.path);
        if (!path) co_return co_await finish(writer, not_allowed());
        co_await finish(writer, co_await run_blocking(party, [&path, folder = request.directory] {
                            return reply_of(create_path(*path, folder));
                        }));
    }

    Task<void> operator()(WorkspaceRequest::Move& request) {
        // Both ends count as changes: the item disappears from one place and appears in the other.
        auto from = co_await resolve_change(request.path);
        auto to = co_await resolve_change(request.to);
        if (!from || !to) co_return co_await finish(writer, not_allowed());
        co_await finish(writer, co_await run_blocking(party, [&from, &to] { return reply_of(move_path(*from, *to)); }));
    }

    Task<void> operator()(WorkspaceRequest::Delete& request) {
        auto path = co_await resolve_change(request.path);
        if (!path) co_return co_await finish(writer, not_allowed());
        struct stat info;
        // lstat lets a dangling link be deleted like any other item.
        if (::lstat(path->c_str(), &info) != 0) co_return co_await finish(writer, error_reply("not-found"));
        co_await finish(writer, co_await run_blocking(party, [&path] { return remove_path(*path); }));
    }

    Task<void> operator()(WorkspaceRequest::Read& request) {
        auto path = resolve(request.path);
        if (!path) co_return co_await finish(writer, not_allowed());
        co_await read_range(*path, writer, reader, request.offset, request.limit, false, party);
    }

    Task<void> operator()(WorkspaceRequest::Tail& request) {
        auto path = resolve(request.path);
        if (!path) co_return co_await finish(writer, not_allowed());
        // Shares read_range with Read, but starts from offset 0 with the flag set that Read leaves
        // false.
        co_await read_range(*path, writer, reader, 0, request.limit, true, party);
    }

    Task<void> operator()(WorkspaceRequest::Download& request) {
        auto path = resolve(request.path);
        if (!path) co_return co_await finish(writer, not_allowed());
        co_await download(*path, writer, reader, party);
    }

    Task<void> operator()(WorkspaceRequest::Write& request) {
        auto path = co_await resolve_change(request.path);
        if (!path) co_return co_await finish(writer, not_allowed());
        co_await finish(writer, co_await write_file(*path, request.length, reader, party));
    }

    Task<void> operator()(WorkspaceRequest::Upload& request) {
        // A name that is not UTF-8 comes as its bytes too: the file is made by those.
        std::optional<std::string> name = request.name;
        // The bytes win over the text name when both are given. Bytes that do not decode leave no
        // name, which is a bad request.
        if (request.name_bytes) name = base::base64_decode(*request.name_bytes);
        if (!name) co_return co_await finish(writer, error_reply("bad-request"));
        auto dir = resolve(request.dir);
        // The guard looks at the finished path, as the name may be what makes it dangerous while
        // the folder alone is harmless. An unresolved folder ends the test before it is
        // dereferenced.
        if (!dir || co_await guarded(*dir / *name)) co_return co_await finish(writer, not_allowed());
        co_await finish(writer, co_await upload_file(*dir, *name, request.length, reader, party));
    }

    Task<void> operator()(WorkspaceRequest::Git& request) {
        auto dir = resolve(request.dir);
        if (!dir) co_return co_await finish(writer, not_allowed());
        std::optional<DeviceGit> confined;
        // A device's run, its queries included, holds of the device's descriptors throughout.
        std::optional<runtime::PartyShare> descriptors;
        if (device) {
            // Only the application's own requests, and only on paths within reach.
            auto shape = match_device_git(request.args);
            if (!shape || shape->paths.size() > max_listed_paths) co_return co_await finish(writer, not_allowed());
            // One snapshot of the roots serves the check and then travels with the run, so both
            // judge by the same projects.
            auto roots = project_roots(shared);
            const bool within = co_await all_within(roots, *dir, shape->paths, party);
            if (!within) co_return co_await finish(writer, not_allowed());
            confined = DeviceGit{std::move(*shape), std::move(roots)};
            // Taken after the checks, so a refused request uses up none of the device's
            // descriptors. The share is declared outside this block and is thus held until
            // git_request has ended.
            descriptors = take_device_descriptors(shared.device_descriptors, *device, git_run_descriptors);
            if (!descriptors) {
                // Only the log line is rationed, and it reports what admit returned as held back;
                // the "busy" reply goes out each time.
                if (auto held = shared.refused_openings.admit(log::RepeatLimit::Clock::now()))
                    log::warn(log::files, "设备的描述符用完了，git 不跑", {{"device", *device}, {"held_back", *held}});
                co_return co_await finish(writer, error_reply("busy"));
            }
        }
        // Must stay a local: the run gets a bare pointer to it, which has to remain valid until
        // the co_await below is done.
        const auto share = shared.git_output_shares.room_of(party);
        co_await git_request(*dir, request, confined, HeldOutput{&shared.git_output, share.get()}, writer, reader);
    }
};

}  // namespace

std::vector<std::string> project_roots(Shared& shared) {
    std::vector<std::string> paths;
    {
        // The lock covers just the copying; the paths are expanded after it is released.
        std::lock_guard lock(shared.registry_mutex);
        for (const auto& project : shared.layout) paths.push_back(project.path);
    }
    for (auto& path : paths) path = expand_home(path);
    return paths;
}

std::optional<fs::path> resolve_path(Shared& shared, const std::optional<std::string>& device,
                                     const std::string& text) {
    // The home folder is expanded before the check, so the confinement judges the real path and
    // not a "~".
    return confine_path(expand_home(text), roots_for(shared, device));
}

// The parameters are taken by value so that they live in the coroutine's frame; the references in
// Dispatch stay valid across every suspension.
Task<void> handle_request(std::unique_ptr<BufferedReader> reader, std::unique_ptr<ByteWriter> writer,
                          WorkspaceRequest request, std::optional<std::string> device, std::string party,
                          std::shared_ptr<Shared> shared) {
    Dispatch dispatch{*reader, *writer, *shared, device, party};
    // The lambda is no coroutine itself: it only returns the operation's task. That task refers to
    // `dispatch` and `request`, both still alive here while it is awaited.
    co_await std::visit([&](auto& operation) { return dispatch(operation); }, request.value);
}

}  // namespace server::files
