// The run's watcher: a small process in a session of its own, which nothing
// that ends the launcher reaches. The run writes to it, through a pipe, the
// process groups of the drivers it starts ("+<group> <folder>\0", the folder
// being the driver's own temporary one, maybe empty) and of those it has
// ended ("-<group>\0"), and the session folders it makes: named before they
// are made ("?<folder>\0"), made ("+<folder>\0", before anything is put
// into them) and removed ("-<folder>\0"). When the pipe closes, that is
// when the launcher has ended in whatever way, the watcher kills the groups
// still listed (and the drivers started into the folders still listed),
// removes those folders, and the named ones left empty, and ends.
#pragma once

namespace launcher {

// The environment variable that names the pipe's write end to the run.
inline constexpr const char* kWatchVariable = "TESSALY_WATCH_FD";

// Starts the watcher, which shows itself under a name of its own in place
// of the launcher's arguments; the write end of its pipe (a descriptor
// above the standard three), or -1 when it could not be started.
int start_watcher(int argc, char** argv);

}  // namespace launcher
