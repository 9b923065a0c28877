// Throughput of the workspace connections of a real daemon, and the cost of git through it.

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "base/spawn.h"
#include "server/tests/workspace_client.h"

using namespace files_test;

namespace {

constexpr std::uint64_t gib = 1ull << 30;
constexpr std::uint64_t piece = 64ull << 20;  // the read and write limit

Daemon& daemon() {
    static Daemon instance;
    return instance;
}

std::string at(const std::string& name) { return (daemon().files() / name).string(); }

void sparse_file(const fs::path& path, std::uint64_t size) {
    write_file(path, "");
    fs::resize_file(path, size);
}

// Reads 1 GiB in requests of 64 MiB.
void BM_WorkspaceRead(benchmark::State& state) {
    sparse_file(at("read.bin"), gib);
    for (auto _ : state) {
        for (std::uint64_t offset = 0; offset < gib; offset += piece) {
            const Reply reply =
                daemon().ask({{"op", "read"}, {"path", at("read.bin")}, {"offset", offset}, {"limit", piece}});
            if (reply.body.size() != piece) state.SkipWithError("short read");
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * gib));
}

// Writes 1 GiB as sixteen atomic replacements of 64 MiB.
void BM_WorkspaceWrite(benchmark::State& state) {
    const std::string content(piece, 'w');
    for (auto _ : state) {
        for (std::uint64_t done = 0; done < gib; done += piece) {
            const Reply reply = daemon().ask({{"op", "write"}, {"path", at("write.bin")}, {"length", piece}}, content);
            if (!reply.json.contains("path")) state.SkipWithError("write failed");
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * gib));
}

// Uploads one file of 1 GiB.
void BM_WorkspaceUpload(benchmark::State& state) {
    const std::string block(1 << 20, 'u');
    fs::create_directories(at("uploads"));
    for (auto _ : state) {
        Connection connection(daemon().socket());
        connection.send_request({{"op", "upload"}, {"dir", at("uploads")}, {"name", "up.bin"}, {"length", gib}});
        for (std::uint64_t done = 0; done < gib; done += block.size()) connection.send(block);
        const Reply reply = split_reply(connection.receive());
        if (!reply.json.contains("path")) state.SkipWithError("upload failed");
        state.PauseTiming();
        fs::remove(reply.json.value("path", std::string()));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * gib));
}

// Downloads a folder of 1 GiB (sixteen files) as a zip stream.
void BM_WorkspaceFolderDownload(benchmark::State& state) {
    for (int i = 0; i < 16; ++i) sparse_file(at("folder/part-" + std::to_string(i)), piece);
    for (auto _ : state) {
        Connection connection(daemon().socket());
        connection.send_request({{"op", "download"}, {"path", at("folder")}});
        std::uint64_t received = 0;
        for (std::string bytes; !(bytes = connection.receive(1 << 20)).empty();) received += bytes.size();
        if (received < gib) state.SkipWithError("short download");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * gib));
}

// A repository of 2000 files with a few changes, for "git status".
const fs::path& status_repository() {
    static const fs::path repo = [] {
        const fs::path path = daemon().files() / "repo";
        fs::create_directories(path);
        for (int i = 0; i < 2000; ++i)
            write_file(path / ("dir" + std::to_string(i % 20)) / ("f" + std::to_string(i)), "x");
        const std::string q = "'" + path.string() + "'";
        std::system(("git -C " + q + " init -q && git -C " + q + " add -A && git -C " + q +
                     " -c user.name=b -c user.email=b@b commit -qm base && echo y >> " + q + "/dir1/f1")
                        .c_str());
        return path;
    }();
    return repo;
}

void BM_GitStatusThroughDaemon(benchmark::State& state) {
    const fs::path& repo = status_repository();
    for (auto _ : state) {
        const Reply reply =
            daemon().ask({{"op", "git"}, {"dir", repo.string()}, {"args", {"status", "--porcelain=v2"}}});
        if (reply.json.value("status", -1) != 0) state.SkipWithError("git failed");
    }
}

// The same command line, spawned straight from here.
void BM_GitStatusDirect(benchmark::State& state) {
    std::vector<std::string> args{
        "git", "-C", status_repository().string(), "-c", "core.quotePath=false", "status", "--porcelain=v2"};
    const std::vector<char*> argv = base::null_terminated(args);
    base::SpawnActions actions({.in = STDIN_FILENO, .err = STDERR_FILENO});
    for (auto _ : state) {
        pid_t pid;
        int status = -1;
        if (::posix_spawnp(&pid, "git", actions.get(), nullptr, argv.data(), environ) != 0 ||
            ::waitpid(pid, &status, 0) < 0 || status != 0)
            state.SkipWithError("git failed");
    }
}

}  // namespace

BENCHMARK(BM_WorkspaceRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkspaceWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkspaceUpload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkspaceFolderDownload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GitStatusThroughDaemon)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GitStatusDirect)->Unit(benchmark::kMillisecond)->UseRealTime();
