#pragma once
// Kills a piece of work at each of its changes to the file system: the work
// runs in a forked child traced with ptrace, and the child is killed
// (SIGKILL) on entering its k-th call that changes a file or folder (a
// write, a create, a rename, a removal, a copy...), before that call runs.
// Running k = 1, 2, ... until the work ends by itself kills it at every
// point where a crash or a power cut (with the page cache kept) could stop it.
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace yarvo::test {

struct KilledRun {
    bool killed = false;    // killed at the k-th change
    bool finished = false;  // ran to its end (exit 0) before the k-th change
    int changes = 0;        // changes counted before the end or the kill
};

namespace detail {

inline bool changesFiles(const __ptrace_syscall_info &info) {
    const auto nr = long(info.entry.nr);
    const auto creates = [](unsigned long long flags) { return (flags & (O_CREAT | O_TRUNC)) != 0; };
#ifdef SYS_open
    if (nr == SYS_open) return creates(info.entry.args[1]);
#endif
#ifdef SYS_creat
    if (nr == SYS_creat) return true;
#endif
    if (nr == SYS_openat) return creates(info.entry.args[2]);
    static const long kChanges[] = {
        SYS_write,    SYS_pwrite64, SYS_writev,    SYS_pwritev,         SYS_mkdirat,  SYS_renameat,  SYS_renameat2,
        SYS_unlinkat, SYS_linkat,   SYS_symlinkat, SYS_ftruncate,       SYS_truncate, SYS_fallocate, SYS_sendfile,
        SYS_fchmod,   SYS_fchmodat, SYS_utimensat, SYS_copy_file_range,
#ifdef SYS_mkdir
        SYS_mkdir,    SYS_rename,   SYS_unlink,    SYS_rmdir,           SYS_link,     SYS_symlink,   SYS_chmod,
#endif
    };
    for (long c : kChanges)
        if (nr == c) return true;
    return false;
}

}  // namespace detail

// Runs work in a child killed at its k-th change (k >= 1); the work must use
// the calling thread only (other threads are not traced).
inline KilledRun runKilledAtChange(int k, const std::function<void()> &work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        int code = 0;
        try {
            work();
        } catch (...) {
            code = 3;
        }
        ::_exit(code);
    }
    KilledRun run;
    int status = 0;
    const auto wait = [&] {
        while (::waitpid(pid, &status, 0) < 0)
            if (errno != EINTR) return false;
        return true;
    };
    if (pid < 0 || !wait()) return run;
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    ::ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
    while (wait()) {
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            run.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            return run;
        }
        if (!WIFSTOPPED(status)) continue;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            ::ptrace(PTRACE_SYSCALL, pid, nullptr, WSTOPSIG(status));
            continue;
        }
        __ptrace_syscall_info info{};
        const long got = ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info);
        if (got > 0 && info.op == PTRACE_SYSCALL_INFO_ENTRY && detail::changesFiles(info) && ++run.changes == k) {
            ::kill(pid, SIGKILL);
            while (wait() && !WIFEXITED(status) && !WIFSIGNALED(status)) {
            }
            run.killed = true;
            return run;
        }
        ::ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
    }
    return run;
}

}  // namespace yarvo::test
