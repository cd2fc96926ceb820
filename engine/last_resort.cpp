// The last resort of a stopped run. A step stuck in C code that never lets
// the interpreter go (a sum over a huge range, a regular expression that
// backtracks for ever) keeps every Python signal handler from running, and
// with them the run's whole end. A hook under the interpreter's own signal
// handler counts the stop signals, and a thread of its own, which needs no
// interpreter, ends the process once the run is due to have ended and its
// main thread has not run for a grace: after a second signal, or once the
// bound of a lone termination request or hang-up has passed, and no
// thread could take the interpreter for a grace since. The run's watcher
// then ends its drivers and browsers, as after a kill.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <thread>

#include "engine.hpp"

namespace engine {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCount = static_cast<int>(sizeof kStopSignals / sizeof kStopSignals[0]);

static_assert(std::atomic<int64_t>::is_always_lock_free, "the hook needs lock-free atomics");
static_assert(std::atomic<int>::is_always_lock_free, "the hook needs lock-free atomics");

// What the hook notes; written in the signal handler, read by the thread.
std::atomic<int> signals{0};
std::atomic<int> first_signal{0};
std::atomic<int> ended_by{0};  // the first termination request or hang-up
std::atomic<int64_t> first_at{0}, second_at{0};
// When a probe last took the interpreter, once the run was due to end.
std::atomic<int64_t> answered_at{0};

// The handlers the hook passes each signal on to: the interpreter's own.
struct sigaction chained[kCount];
pid_t owner = 0;  // a process forked from the run counts nothing
int wake_read = -1, wake_write = -1;
int64_t lone_bound_ns = 0, grace_ns = 0;
bool watching = false;

int64_t now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t ns(double seconds) { return static_cast<int64_t>(seconds * 1e9); }

int index_of(int signum) {
    for (int i = 0; i < kCount; ++i)
        if (kStopSignals[i] == signum) return i;
    return -1;
}

// Async-signal-safe only: atomics, clock_gettime, getpid, write.
void hook(int signum, siginfo_t* info, void* context) {
    int saved = errno;
    if (getpid() == owner) {
        int64_t now = now_ns();
        int n = signals.fetch_add(1) + 1;
        if (n == 1) {
            first_at.store(now);
            first_signal.store(signum);
        } else if (n == 2) {
            second_at.store(now);
        }
        int none = 0;
        if (signum != SIGINT) ended_by.compare_exchange_strong(none, signum);
        char byte = 0;
        ssize_t ignored = write(wake_write, &byte, 1);
        (void)ignored;
    }
    int i = index_of(signum);
    if (i >= 0) {
        const struct sigaction& next = chained[i];
        if (next.sa_flags & SA_SIGINFO) {
            if (next.sa_sigaction) next.sa_sigaction(signum, info, context);
        } else if (next.sa_handler != SIG_DFL && next.sa_handler != SIG_IGN && next.sa_handler) {
            next.sa_handler(signum);
        }
    }
    errno = saved;
}

// Takes the interpreter now and then: a run whose interpreter some thread
// holds and never lets go (in C code) gets no answer.
void probe() {
    PyGILState_Ensure();
    PyThreadState* state = PyEval_SaveThread();
    for (;;) {
        PyEval_RestoreThread(state);
        answered_at.store(now_ns());
        state = PyEval_SaveThread();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The moment from which the run is due to have ended; 0 while it is not.
int64_t due_at() {
    int n = signals.load();
    if (n >= 2) return second_at.load();
    if (n == 1 && first_signal.load() != SIGINT) return first_at.load() + lone_bound_ns;
    return 0;
}

[[noreturn]] void end_process() {
    static const char line[] =
        "tessaly: прогон не удалось завершить по порядку: интерпретатор не освобождается; "
        "процесс завершён без итогов\n";
    ssize_t ignored = write(STDERR_FILENO, line, sizeof line - 1);
    (void)ignored;
    int signum = ended_by.load();
    _exit(128 + (signum ? signum : SIGINT));
}

void watch() {
    bool probing = false;
    for (;;) {
        int64_t due = due_at();
        int64_t now = now_ns();
        int timeout = -1;
        if (due) {
            if (now >= due) {
                if (!probing) {
                    try {
                        std::thread(probe).detach();
                        probing = true;
                    } catch (std::system_error&) {
                        // No thread to be had: the run gets its grace and no more.
                    }
                }
                int64_t since = std::max(due, answered_at.load());
                if (now - since >= grace_ns) end_process();
                timeout = 50;
            } else {
                timeout = static_cast<int>(std::min<int64_t>((due - now) / 1000000 + 1, 1000));
            }
        }
        pollfd wake{wake_read, POLLIN, 0};
        if (poll(&wake, 1, timeout) > 0) {
            char drained[64];
            while (read(wake_read, drained, sizeof drained) > 0) {
            }
        }
    }
}

bool start_watching() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    wake_read = ends[0];
    wake_write = ends[1];
    try {
        std::thread(watch).detach();
    } catch (std::system_error&) {
        close(ends[0]);
        close(ends[1]);
        wake_read = wake_write = -1;
        return false;
    }
    return true;
}

}  // namespace

int first_stop_signal() { return first_signal.load(); }

void count_stops_anew() {
    signals.store(0);
    first_signal.store(0);
    ended_by.store(0);
    first_at.store(0);
    second_at.store(0);
}

void guard_stop_signals(double lone_bound, double grace) {
    if (owner != 0 && owner != getpid()) return;  // a forked copy of the run
    lone_bound_ns = ns(lone_bound);
    grace_ns = ns(grace);
    if (!watching) {
        owner = getpid();
        watching = start_watching();
        if (!watching) return;
    }
    for (int i = 0; i < kCount; ++i) {
        struct sigaction current;
        if (sigaction(kStopSignals[i], nullptr, &current) != 0) continue;
        bool ours = (current.sa_flags & SA_SIGINFO) && current.sa_sigaction == &hook;
        // A signal left to its default or ignored is not the run's to end.
        if (ours || (!(current.sa_flags & SA_SIGINFO) &&
                     (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN)))
            continue;
        // The handler the hook passes on to is in place before the hook.
        chained[i] = current;
        struct sigaction mine = current;
        mine.sa_sigaction = &hook;
        mine.sa_flags = current.sa_flags | SA_SIGINFO;
        sigaction(kStopSignals[i], &mine, nullptr);
    }
}

}  // namespace engine
