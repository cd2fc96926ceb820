// The start-up program: starts the run's watcher, then replaces itself with
// the interpreter of its own installation folder running the entry script,
// every argument passed on.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "failure.hpp"
#include "watch.hpp"

namespace {

[[noreturn]] void fail(const char* argv0, const std::string& path, const char* op, int err) {
    std::string line = launcher::failure_line(argv0, path, op, err);
    // One write, so the line is never interleaved; nothing else is printed.
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    // An interrupt, a termination request or a hang-up from now until the
    // entry script can handle it waits for it (the blocked set is kept
    // across exec); the script lets them in.
    sigset_t held;
    sigemptyset(&held);
    for (int signum : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signum);
    sigprocmask(SIG_BLOCK, &held, nullptr);

    const char* argv0 = argc > 0 ? argv[0] : nullptr;

    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    if (n < 0) fail(argv0, "/proc/self/exe", "readSymbolicLink", errno);
    std::string target(buf, static_cast<size_t>(n));

    std::string::size_type slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "./" : target.substr(0, slash + 1);
    std::string interpreter = folder + "python/bin/python3";
    std::string script = folder + "tessaly/main.py";
    // The install's bytecode cache, in force from the interpreter's first
    // import on: the modules read before `site` runs use it too. A cache
    // folder the user set stays in force.
    std::string cache = "pycache_prefix=" + folder + "python/bytecode";
    const char* users_cache = getenv("PYTHONPYCACHEPREFIX");

    std::vector<char*> args;
    args.push_back(interpreter.data());
    args.push_back(const_cast<char*>("-OO"));
    args.push_back(const_cast<char*>("-u"));
    if (!users_cache || !*users_cache) {
        args.push_back(const_cast<char*>("-X"));
        args.push_back(cache.data());
    }
    args.push_back(script.data());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);

    // Without its watcher the run still runs; only a killed run's drivers
    // then outlive it.
    int watch = launcher::start_watcher(argc, argv);
    if (watch >= 0) setenv(launcher::kWatchVariable, std::to_string(watch).c_str(), 1);
    else unsetenv(launcher::kWatchVariable);

    execv(interpreter.c_str(), args.data());
    fail(argv0, interpreter, "executeFile", errno);
}
