// The last resort of a stopped run. A step stuck in C code that never lets
// the interpreter go (a sum over a huge range, a regular expression that
// backtracks for ever) keeps every Python signal handler from running, and
// with them the run's whole end. A hook under the interpreter's own signal
// handler counts the stop signals, and a thread of its own, which needs no
// interpreter, watches while a run is on: it tells the first stop when the
// run has not told it within a moment (its interpreter held). From
// the first signal a probe takes the interpreter now and then; once the run
// is due to have ended (a second signal, or the bounds of the whole orderly
// end after a lone termination request or hang-up) and the probe's try has
// waited without a break for longer than any orderly step holds the
// interpreter, the process is ended with one line and the tracebacks of its
// threads. The run's watcher then ends its drivers and browsers, as after a
// kill. The wait is counted look by look, each look counting for little
// more than its own pause, so a process that was stopped (SIGSTOP) has not
// waited meanwhile.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine.hpp"
#include "interp.hpp"

namespace engine {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCount = static_cast<int>(sizeof kStopSignals / sizeof kStopSignals[0]);

// How often the watch looks at the probe while a run is stopping, and the
// most one look counts for: a process stopped between two looks counts
// as that much.
constexpr int kLookMs = 50;
constexpr int64_t kLookCountsAtMost = 1000000000;  // 1 s
// The probe's pause between its tries.
constexpr auto kProbePause = std::chrono::milliseconds(20);
// How long the run has to tell the first stop itself (after the signals
// its handler takes with it, in their order) before the watch tells it:
// a run whose interpreter is held tells it nevertheless, at once to a
// reader.
constexpr int64_t kTellAfter = 200000000;  // 0.2 s

static_assert(std::atomic<int64_t>::is_always_lock_free, "the hook needs lock-free atomics");
static_assert(std::atomic<int>::is_always_lock_free, "the hook needs lock-free atomics");

// What the hook notes; written in the signal handler, read by the thread.
std::atomic<int> signals{0};
std::atomic<int> first_signal{0};
std::atomic<int> ended_by{0};  // the first termination request or hang-up
std::atomic<int64_t> first_at{0}, second_at{0};
// When the first termination request or hang-up came, and the first of the
// other kind: two that come at once (one kill of a process group, then
// one of the process) come in no order.
std::atomic<int64_t> ended_at{0}, other_at{0};
constexpr int64_t kAtOnce = 50000000;  // 50 ms
// The try of the probe under way (a number that grows), 0 between tries.
std::atomic<uint64_t> pending_try{0};
// Whether the stop is told (by the watch or by the run), and whether the
// watch is to tell it: only while a run's scheduling is on.
std::atomic<bool> told{false};
std::atomic<bool> telling{false};
std::atomic<bool> ending{false};  // the watch is to end
std::atomic<bool> probing{false};  // the probe has not ended

// The lines, in the bytes standard error takes, made while the interpreter
// could be asked: the watch only writes them.
std::string notices[kCount];
std::string not_ended =
    "tessaly: прогон не удалось завершить по порядку: интерпретатор не освобождается; "
    "процесс завершён без итогов\n";

// The handlers the hook passes each signal on to: the interpreter's own.
struct sigaction chained[kCount];
pid_t owner = 0;  // a process forked from the run counts nothing
int wake_read = -1, wake_write = -1;
int64_t lone_bound_ns = 0, held_bound_ns = 0;
int watchers = 0;  // runs (and entry scripts) that keep the watch on
std::thread watcher;
PyInterpreterState* interpreter = nullptr;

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

void write_all(const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void wake() {
    if (wake_write < 0) return;
    char byte = 0;
    ssize_t ignored = write(wake_write, &byte, 1);
    (void)ignored;
}

// Async-signal-safe only: atomics, clock_gettime, getpid, write.
void hook(int signum, siginfo_t* info, void* context) {
    int saved = errno;
    int i = index_of(signum);
    if (getpid() == owner) {
        int64_t now = now_ns();
        int n = signals.fetch_add(1) + 1;
        if (n == 1) {
            first_at.store(now);
            first_signal.store(signum);
        } else if (n == 2) {
            second_at.store(now);
        }
        if (signum != SIGINT) {
            int none = 0;
            if (ended_by.compare_exchange_strong(none, signum)) {
                ended_at.store(now);
            } else if (none != signum) {
                int64_t never = 0;
                other_at.compare_exchange_strong(never, now);
            }
        }
        wake();
    }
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

// The stop signals go to the run's own threads, never to these two: each
// that one of these took would reach the interpreter's handler only at the
// main thread's next turn, wherever that falls.
void keep_stop_signals_off() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int signum : kStopSignals) sigaddset(&stops, signum);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}

// Takes the interpreter now and then, until the watch ends: a run whose
// interpreter some thread holds and never lets go (in C code) keeps its
// try waiting.
void probe() {
    keep_stop_signals_off();
    uint64_t tries = 1;
    pending_try.store(tries);  // the first try: its thread state takes the interpreter
    PyGILState_STATE gil = PyGILState_Ensure();
    pending_try.store(0);
    PyThreadState* state = PyEval_SaveThread();
    while (!ending.load()) {
        std::this_thread::sleep_for(kProbePause);
        pending_try.store(++tries);
        PyEval_RestoreThread(state);
        pending_try.store(0);
        state = PyEval_SaveThread();
    }
    PyEval_RestoreThread(state);
    PyGILState_Release(gil);
    probing.store(false);
}

// The moment from which the run is due to have ended; 0 while it is not.
int64_t due_at() {
    int n = signals.load();
    if (n >= 2) return second_at.load();
    if (n == 1 && first_signal.load() != SIGINT) return first_at.load() + lone_bound_ns;
    return 0;
}

[[noreturn]] void end_process() {
    write_all(not_ended);
    if (interpreter) tessaly::interp::dump_threads(STDERR_FILENO, interpreter);
    int signum = ended_by.load();
    _exit(128 + (signum ? signum : SIGINT));
}

void watch() {
    keep_stop_signals_off();
    std::thread prober;
    uint64_t looked_at = 0;  // the try pending at the last look
    int64_t last_look = now_ns(), held = 0;
    // An ending watch keeps watching until its probe has ended: the probe
    // needs the interpreter for that, which a thread may keep meanwhile.
    while (!ending.load() || probing.load()) {
        int64_t now = now_ns();
        if (signals.load() > 0 && !prober.joinable() && !ending.load()) {
            try {
                probing.store(true);
                prober = std::thread(probe);
                pthread_setname_np(prober.native_handle(), "tsl-probe");
            } catch (std::system_error&) {
                // No thread to be had: the run ends in order or not at all.
                probing.store(false);
            }
        }
        if (signals.load() > 0 && telling.load() && now - first_at.load() >= kTellAfter &&
            !told.load()) {
            int i = index_of(first_signal.load());
            if (i >= 0 && !told.exchange(true)) write_all(notices[i]);
        }
        uint64_t pending = pending_try.load();
        if (pending != 0 && pending == looked_at)
            held += std::min(now - last_look, kLookCountsAtMost);
        else
            held = 0;
        looked_at = pending;
        last_look = now;
        int64_t due = due_at();
        if (due && now >= due && held >= held_bound_ns) end_process();
        int timeout = signals.load() > 0 || ending.load() ? kLookMs : -1;
        pollfd woken{wake_read, POLLIN, 0};
        if (poll(&woken, 1, timeout) > 0) {
            char drained[64];
            while (read(wake_read, drained, sizeof drained) > 0) {
            }
        }
    }
    if (prober.joinable()) prober.join();
}

bool start_watching() {
    // The pipe stays for the process: the hook may write to it at any time.
    if (wake_read < 0) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
        wake_read = ends[0];
        wake_write = ends[1];
    }
    char drained[64];
    while (read(wake_read, drained, sizeof drained) > 0) {
    }
    ending.store(false);
    try {
        watcher = std::thread(watch);
        pthread_setname_np(watcher.native_handle(), "tsl-last-resort");
    } catch (std::system_error&) {
        return false;
    }
    return true;
}

void hook_signals() {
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

}  // namespace

int first_stop_signal() { return first_signal.load(); }

int stop_signals_seen() { return signals.load(); }

int first_ending_signal() {
    int64_t other = other_at.load();
    if (other != 0 && std::abs(other - ended_at.load()) < kAtOnce) return 0;
    return ended_by.load();
}

void count_stops_anew() {
    signals.store(0);
    first_signal.store(0);
    ended_by.store(0);
    first_at.store(0);
    second_at.store(0);
    ended_at.store(0);
    other_at.store(0);
    told.store(false);
}

bool claim_stop_notice() { return !told.exchange(true); }

void tell_stops(bool on) { telling.store(on); }

void set_stop_lines(const std::string& interrupt, const std::string& termination,
                    const std::string& hang_up, const std::string& unended) {
    // Only while the watch does not read them: before it tells anything.
    if (telling.load()) return;
    notices[index_of(SIGINT)] = interrupt;
    notices[index_of(SIGTERM)] = termination;
    notices[index_of(SIGHUP)] = hang_up;
    not_ended = unended;
}

void watch_stops(double lone_bound, double held_bound) {
    if (owner != 0 && owner != getpid()) return;  // a forked copy of the run
    owner = getpid();
    lone_bound_ns = ns(lone_bound);
    held_bound_ns = ns(held_bound);
    interpreter = PyInterpreterState_Get();
    if (watchers == 0 && !start_watching()) return;
    watchers += 1;
    hook_signals();
}

void end_watching_stops() {
    if (owner != getpid() || watchers == 0) return;
    if (--watchers > 0) return;
    ending.store(true);
    wake();
    // The probe needs the interpreter to end.
    {
        py::gil_scoped_release released;
        watcher.join();
    }
    pending_try.store(0);
}

}  // namespace engine
