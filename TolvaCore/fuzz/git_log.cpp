// git's log records are read as they come, with their decorations.

#include "TolvaCore/Git/CommitGraph.h"
#include "TolvaCore/Git/GitOutput.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<GitCommit> commits =
        GitOutput::commits(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const GitCommit& commit : commits) (void)GitRef::parse(commit.refs);
    (void)CommitGraph::rows(commits);
    return 0;
}
