// Shared between the files of the navicor module.
#pragma once
#include <sys/types.h>

#include <utility>

#include "common.hpp"

namespace navicor {

namespace py = pybind11;

using tessaly::ClassBuilder;
using tessaly::Globals;

// "template" % args, with the interpreter's formatting; a single value that
// is not a tuple fills one placeholder whatever it is.
using tessaly::format;

// The newest of version texts by the `Version` order; the first of equals.
py::object newest_version(const Globals& g, py::handle versions);

// The browser-extension hook message naming the browser (whose own hook
// fails first when the extension lacks it).
[[noreturn]] void missing_hook(const Globals& g, py::handle self, const char* hook);

bool is_file(const Globals& g, py::handle path);

// Members of the classes, one concern per file.
py::object make_meta_browser(tessaly::ModuleInit& init, const Globals& g);
py::object make_base_mobile(tessaly::ModuleInit& init, py::handle meta);
py::object make_remote_connection(tessaly::ModuleInit& init, const Globals& g);
py::object make_browser_set(tessaly::ModuleInit& init, const Globals& g);
void register_browsers_item(tessaly::ModuleInit& init, const Globals& g);
py::object make_web_browser(tessaly::ModuleInit& init, const Globals& g, py::handle meta);

py::object count_process(const Globals& g);
// `locks` holds one lock per archive path, shared by all calls.
py::object install(const Globals& g, py::dict locks, py::object url, py::object install_path,
                   py::object install_files, py::object sha256);
py::object get_base_auth_data(const Globals& g);

// Members of WebBrowser, by concern file; webbrowser.cpp calls them in the
// order of the class body.
void add_system_support(ClassBuilder& b, const Globals& g);  // identity.cpp
void add_option_hooks(ClassBuilder& b, const Globals& g);  // identity.cpp
void add_identity(ClassBuilder& b, const Globals& g);  // identity.cpp
void add_driver_path(ClassBuilder& b, const Globals& g);  // identity.cpp
void add_version(ClassBuilder& b, const Globals& g);  // identity.cpp
void add_printable(ClassBuilder& b, const Globals& g);  // identity.cpp
void add_construction(ClassBuilder& b, const Globals& g);  // construction.cpp
void add_installed(ClassBuilder& b, const Globals& g);  // installed.cpp
void add_binary_setter(ClassBuilder& b, const Globals& g);  // installed.cpp
void add_binary_paths(ClassBuilder& b, const Globals& g);  // installed.cpp
void add_installation(ClassBuilder& b, const Globals& g);  // installation.cpp
void add_driver(ClassBuilder& b, const Globals& g);  // driver.cpp
void add_driver_session(ClassBuilder& b, const Globals& g);  // driver.cpp
void add_session_id(ClassBuilder& b, const Globals& g);  // driver.cpp
void add_force_quit(ClassBuilder& b, const Globals& g);  // driver.cpp
void add_downloads(ClassBuilder& b, const Globals& g);  // directories.cpp
void add_directories(ClassBuilder& b, const Globals& g);  // directories.cpp
void add_stale_folders(ClassBuilder& b, const Globals& g);  // directories.cpp
void add_login(ClassBuilder& b, const Globals& g);  // login.cpp

// The end of a session (session_end.cpp): the driver's own process group,
// the bounded quit, the forced end, the session folders.
void note_driver_process(const Globals& g, py::object self, py::object driver);
py::object quit_session(const Globals& g, py::object self);
void force_quit(const Globals& g, py::object self);
void remove_session_folders(const Globals& g, py::object self);

// The run's watcher (watcher.cpp): the pipe the launcher hands over, and the
// driver groups told to it as they start and end (a folder told with a
// group stays the watcher's to remove until it is forgotten).
void take_watch_pipe(const Globals& g);
void watch_group(const Globals& g, pid_t group, py::handle folder);
// A session folder of the run's own: told when it is named ('?'), as soon
// as it is made ('+') and once it is removed or was never made ('-').
void watch_folder(const Globals& g, py::handle folder, char kind);
void release_group(pid_t group);

// Session folders that runs made (folder_claims.cpp).
void claim_folder(const Globals& g, py::object self, py::object folder);
void release_claims(const Globals& g, py::object self);
void clear_stale_folders(const Globals& g, py::object root);

// The time limit of a local session's commands (command_limit.cpp).
py::object make_limited_connection(tessaly::ModuleInit& init, const Globals& g);
void limit_commands(const Globals& g, py::object self, py::object driver);

}  // namespace navicor
