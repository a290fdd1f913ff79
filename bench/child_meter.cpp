// Runs one program and prints its wall time in nanoseconds and its peak resident memory in KiB, on one
// line of the standard output; the program's own standard output goes to /dev/null.
//
// The benchmarks start their child processes through it: the kernel counts a child's peak resident memory
// from the resident memory of the process that forked it, so a child forked straight from a benchmark
// would count the benchmark's memory as its own. Forked from this small program, a child starts at about
// one MiB, whichever side it is.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace {

long long nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s program [arguments]\n", argv[0]);
        return 2;
    }
    const long long start = nowNs();
    const pid_t pid = fork();
    if (pid < 0) return 3;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return 3;
    const long long elapsed = nowNs() - start;
    std::printf("%lld %ld\n", elapsed, usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 4;
}
