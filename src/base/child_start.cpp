#include "base/child_start.h"

#include <signal.h>

#include <algorithm>
#include <atomic>

namespace base {
namespace {

std::atomic<rlim_t> kept_open_files{0};

}  // namespace

void keep_for_children(rlim_t soft_open_files) { kept_open_files.store(soft_open_files); }

rlim_t kept_for_children() { return kept_open_files.load(); }

void reset_child_before_exec() {
    // Dispositions first: a parent's handler must not run in the child once signals come in.
    for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlim_t soft = kept_open_files.load();
    rlimit limit{};
    if (soft == 0 || ::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    limit.rlim_cur = std::min(soft, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace base
