// What the check before each change of a paired device costs: git names the repository's
// configuration files and the files they include.

#include <benchmark/benchmark.h>

#include "server/files/git_guarded_files.h"
#include "server/tests/workspace_client.h"

using namespace files_test;

namespace {

// A repository whose configuration includes a file that includes another.
void BM_DeviceChangeGuard(benchmark::State& state) {
    TempDir dir;
    const fs::path repo = dir / "repo";
    fs::create_directories(repo / "src");
    const std::string q = "'" + repo.string() + "'";
    if (std::system(("git -C " + q + " init -q && git -C " + q + " config include.path ../shared.cfg").c_str()) != 0)
        state.SkipWithError("git failed");
    write_file(repo / "shared.cfg", "[include]\n\tpath = nested.cfg\n");
    write_file(repo / "nested.cfg", "[user]\n\tname = b\n");
    const std::vector<std::string> roots = {repo.string()};
    for (auto _ : state)
        if (server::files::could_plant_git_programs(repo / "src/main.cpp", roots)) state.SkipWithError("refused");
}

}  // namespace

BENCHMARK(BM_DeviceChangeGuard)->Unit(benchmark::kMillisecond)->UseRealTime();
