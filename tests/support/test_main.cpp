// Test entry: one QApplication (offscreen) for the whole run, then GoogleTest.
#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <QApplication>
#include <QDeadlineTimer>

#include "core/bloc/launch.h"
#include "support/service_reset.h"
#include "support/test_env.h"

#if defined(__SANITIZE_THREAD__)
#include <dlfcn.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

// Tests start programs (the simulator, the program, outside validators) through QProcess, which on Linux
// clones a child that shares this process's memory until it runs the program (CLONE_VM | CLONE_VFORK).
// ThreadSanitizer's clone() (GCC 12's runtime) sets up every child as a fork's: in the child it releases
// the runtime's locks and, the process having threads, makes the thread ignore every access and every
// synchronisation from then on. In shared memory all of that lands on the parent: from the first program
// a test starts, the sanitizer no longer sees the main thread hand anything over (whatever it passes to a
// pool's thread is reported as a race, and what it touches itself is never checked), and the runtime may
// stop on a check of its own. Such a clone is made a real fork here, which the runtime sets up in the
// child's own memory; the child runs what Qt gave it, and Qt gets the pidfd it asked for. Other clones go
// on to the runtime. Only in ThreadSanitizer builds.
extern "C" int clone(int (*run)(void*), void* stack, int flags, void* argument, ...) {
    std::va_list rest;
    va_start(rest, argument);
    pid_t* const parentTid = va_arg(rest, pid_t*);
    void* const tls = va_arg(rest, void*);
    pid_t* const childTid = va_arg(rest, pid_t*);
    va_end(rest);
    constexpr int kSharedUntilExec = CLONE_VM | CLONE_VFORK | SIGCHLD;
    if ((flags & ~CLONE_PIDFD) != kSharedUntilExec) {
        using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
        static const auto runtimeClone = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
        return runtimeClone(run, stack, flags, argument, parentTid, tls, childTid);
    }
    const pid_t child = fork();
    if (child == 0) _exit(run(argument));
    if (child > 0 && (flags & CLONE_PIDFD)) {
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
        if (pidfd < 0) {
            const int error = errno;
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            errno = error;
            return -1;
        }
        *reinterpret_cast<int*>(parentTid) = pidfd;
    }
    return child;
}
#endif

int main(int argc, char** argv) {
    // OpenSSL frees each thread's error state when that thread ends, unless its own clean-up at exit has
    // already run: a thread that ends after it (a pool ending as the program does) leaves that state
    // (904 bytes), which the leak check of a sanitizer build reports as lost. Without the clean-up at exit
    // every thread's state is freed as it ends; what OpenSSL keeps for the whole run stays reachable.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    // No test writes into the home of whoever runs it: the whole run has a temporary home of its own,
    // removed at its end. A test that uses the data folder, Documents or Downloads still makes its own
    // TempHome, so that it starts from an empty home whatever ran before it in the same process.
    const velmora::test::TempHome runHome;
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // As the program does: the embedded sign-in browser shares the window system's graphics contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // What the libraries' tests need done at the end (the standalone library stops its open-with watcher).
    velmora::test::runAfterAllTests();
    // Tasks a test started and left waiting (for the next turn of the event loop, a short pause or a poll
    // period) end before the program does, so the leak check of a sanitizer build reports only memory that
    // was really lost. The wait is bounded: a task waiting on a test's own clock never ends.
    for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents();
    const QDeadlineTimer deadline(3000);
    while (velmora::launchedTasksRunning() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return result;
}
