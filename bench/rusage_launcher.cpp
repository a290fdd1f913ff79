// Runs a program and writes its peak resident memory (kB) and wall time (ns) to a file. A small process
// of its own: a program started directly by a large parent would inherit the parent's memory
// high-water mark, so the benchmarks start the measured programs through this launcher.
//   bench_rusage_launcher RESULT-FILE PROGRAM [ARGUMENTS...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0) return 2;
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &end);
    const long long ns = (end.tv_sec - start.tv_sec) * 1000000000LL + (end.tv_nsec - start.tv_nsec);
    FILE* result = std::fopen(argv[1], "w");
    if (!result) return 2;
    std::fprintf(result, "%ld %lld\n", usage.ru_maxrss, ns);
    std::fclose(result);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
