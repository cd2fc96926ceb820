// BaseServer: one remote hub as one browser-extension object sees it; the
// hub's status and ping answers, the session id and the file detector, and
// the hooks a server extension overrides.
#include <cmath>

#include "hostrel.hpp"

namespace hostrel {

namespace {

// Gives Python a base class that talks to one hub over its address. Requests run through ask_hub,
// then object_answer, then answer_number or a lookup, each step rejecting more kinds of bad answer
// with a ServerError whose address has passed through mask_password. Version lists and the ping
// version are remembered per object, while quota asks the hub at each reading. The remaining
// methods are neutral defaults for extensions to replace.
[[noreturn]] void no_server_info(const Globals& g, py::handle self, const char* prefix) {
    tessaly::raise_instance(g["ServerError"],
                            py::str(prefix) + tessaly::mask_password(self.attr("_executor")));
}

constexpr const char* kNoServerInfo = "Отсутствует информация о сервере ";

// The hub's JSON answer; one nested too deeply to decode is no answer.
py::object ask_hub(const Globals& g, py::handle self, const char* path) {
    // Paths begin with a slash, which is why init_server removes one from the end of the address.
    py::object url = py::str(self.attr("_executor")) + py::str(path);
    bool too_deep = false;
    try {
        return g["get_api_json"](url, g["CONFIG"].attr("REMOTE_TIMEOUT"));
    } catch (py::error_already_set& e) {
        // Other errors keep their type and go on to the caller, but only after scrub_address has
        // handled the exception with the requested URL.
        if (!e.matches(PyExc_RecursionError)) {
            tessaly::scrub_address(e.value(), url);
            throw;
        }
        too_deep = true;
    }
    // Raised outside the catch block, when the caught RecursionError has already been released.
    if (too_deep) no_server_info(g, self, kNoServerInfo);
    return py::none();
}

// An answer the hub gives as a JSON object; anything else (a list, a text)
// tells nothing about the hub.
py::object object_answer(const Globals& g, py::handle self, const char* path) {
    py::object answer = ask_hub(g, self, path);
    // An empty object is refused as well, so callers can rely on a non-empty dict.
    if (!PyDict_Check(answer.ptr()) || !tessaly::truth(answer)) no_server_info(g, self, kNoServerInfo);
    return answer;
}

// A count of the status answer, 0 when missing: a finite number, not a
// flag, or the answer is not the hub's (a NaN total would pass any quota).
py::object answer_number(const Globals& g, py::handle self, py::handle answer, const char* key) {
    py::object value = answer.attr("get")(key, py::int_(0));
    // Python's bool is a subclass of int, so flags need their own exclusion. A 3 or 2.5 passes;
    // true, "3" and an explicit null do not, since the default 0 covers only an absent key.
    bool number = (PyLong_Check(value.ptr()) && !PyBool_Check(value.ptr())) ||
                  (PyFloat_Check(value.ptr()) && std::isfinite(PyFloat_AS_DOUBLE(value.ptr())));
    if (!number) no_server_info(g, self, kNoServerInfo);
    return value;
}

// Lists the version keys under this object's browser name: {"browsers": {"chrome": {"120.0": {}}}}
// gives ["120.0"] for chrome. A browser that is absent or has no versions ends in the error naming
// those on offer.
py::object remote_versions(const Globals& g, py::object self) {
    py::object answer = object_answer(g, self, "/status");
    py::object browsers = answer.attr("get")("browsers", py::dict());
    if (!PyDict_Check(browsers.ptr()) || !tessaly::truth(browsers))
        no_server_info(g, self, "Отсутствует информация о браузерах на сервере ");
    py::object name = self.attr("browser_name");
    if (tessaly::contains(browsers, name)) {
        py::object versions = browsers[name];
        // Only a non-empty value of the wrong type is malformed; an empty or null one falls
        // through to the "not available" error below.
        if (tessaly::truth(versions) && !PyDict_Check(versions.ptr()))
            no_server_info(g, self, "Отсутствует информация о браузерах на сервере ");
        if (tessaly::truth(versions)) return py::list(versions.attr("keys")());
    }
    py::list offered(browsers.attr("keys")());
    tessaly::raise_instance(
        g["ServerError"],
        py::str("Браузер ") + py::str(name) + py::str(" недоступен на сервере ") +
            tessaly::mask_password(self.attr("_executor")) + py::str("\n Доступные браузеры: ") +
            py::str(", ").attr("join")(offered));
}

py::object ping_version(const Globals& g, py::object self) {
    py::object answer = object_answer(g, self, "/ping");
    // Presence alone counts, so a null version is returned as None.
    if (tessaly::contains(answer, py::str("version"))) return answer["version"];
    no_server_info(g, self, "Отсутствует информация о сервере ");
}

// Wraps a query in lru_cache with the server object as key, so objects must stay hashable. The 128
// entries are shared by all objects using the wrapper, and the cache keeps those objects alive
// until eviction. A raised error is not cached, so a failed query is sent again next time.
py::object remembered(const Globals& g, const char* name,
                      py::object (*fn)(const Globals&, py::object)) {
    py::cpp_function plain([g, fn](py::object self) { return fn(g, self); }, py::name(name));
    return g["lru_cache"](py::int_(128))(plain);
}

// BaseServer(executor, browser_name): the test of the last character raises
// IndexError for an empty text.
void init_server(py::object self, py::object executor, py::object browser_name) {
    py::object last = executor[py::int_(-1)];
    // Removes a single slash: "hub/" becomes "hub", and ask_hub then forms "hub/status" rather
    // than "hub//status".
    if (last.equal(py::str("/"))) executor = executor[py::slice(0, -1, 1)];
    self.attr("_executor") = executor;
    self.attr("_browser_name") = browser_name;
    self.attr("_file_detector") = py::none();
    self.attr("_session_id") = py::str("");
}

void set_session_id(py::object self, py::object session_id) {
    // The first non-empty id stays; later calls are ignored without an error.
    if (!tessaly::truth(self.attr("_session_id"))) self.attr("_session_id") = session_id;
}

// The detector is created at the first request and then reused for this object.
py::object file_detector(const Globals& g, py::object self) {
    if (self.attr("_file_detector").is_none())
        self.attr("_file_detector") = g["LocalFileDetector"]();
    return self.attr("_file_detector");
}

[[noreturn]] void no_download_file(py::object self, py::object name) {
    tessaly::raise_builtin(PyExc_FileNotFoundError, name);
}

// Returns (total, busy), where busy adds running and waiting sessions: used 2, queued 1, pending 3
// and total 10 give (10, 6).
py::tuple quota(const Globals& g, py::object self) {
    py::object answer = object_answer(g, self, "/status");
    py::object busy =
        answer_number(g, self, answer, "used") + answer_number(g, self, answer, "queued");
    busy = busy + answer_number(g, self, answer, "pending");
    return py::make_tuple(answer_number(g, self, answer, "total"), busy);
}

// An address that already has a "/wd/" part is used as it stands; otherwise "hub" becomes
// "hub/wd/hub".
py::object executor_url(py::object self) {
    py::object executor = self.attr("_executor");
    if (tessaly::contains(executor, py::str("/wd/"))) return executor;
    return executor + py::str("/wd/hub");
}

// Takes the name from the object's actual type, so an extension shows its own, and reads the
// executor property, so an override is respected.
py::str describe_server(py::object self) {
    py::object name = py::type::of(self).attr("__name__");
    return py::str(tessaly::str_of(name) + py::str(": ") +
                   tessaly::mask_password(self.attr("executor")));
}

py::object field_executor(py::object self) { return self.attr("_executor"); }
py::object field_browser_name(py::object self) { return self.attr("_browser_name"); }
py::object field_session_id(py::object self) { return self.attr("_session_id"); }

}  // namespace

static void baseserver_get_download_file(py::object self, py::object name, py::object download_dir) {
    no_download_file(self, name);
}

py::object make_base_server(tessaly::ModuleInit& init, const Globals& g, py::handle meta) {
    tessaly::ClassBuilder b(init.module, "BaseServer");
    b.meta(meta);
    b.init(&init_server);
    // The selection in get_server takes the first class whose is_match is true, so an extension
    // that keeps this default is not chosen.
    b.method("is_match", [](py::object self) { return false; });
    b.method("set_session_id", &set_session_id);
    b.method("get_file_detector", [g](py::object self) { return file_detector(g, self); });
    b.method("capability", [](py::object self) { return py::make_tuple(py::str(""), py::dict()); });
    // Bound as a value because it is already a Python callable; the lru_cache wrapper binds self
    // on access just as a function does.
    b.value("get_remote_versions",
            remembered(g, "get_remote_versions", &remote_versions));
    b.value("server_version",
            remembered(g, "server_version", &ping_version));
    // Without an override, fetching a file or its size raises FileNotFoundError with the name,
    // whereas deleting, listing, links and quit succeed with nothing done.
    b.method("get_download_file", &baseserver_get_download_file);
    b.method("get_size_download_file", &no_download_file);
    b.method("del_download_file", [](py::object self, py::object name) {});
    b.method("download_files", [](py::object self) { return py::list(); });
    b.method("get_links", [](py::object self) { return py::dict(); });
    b.method("quit", [](py::object self) {});
    b.property("quota", [g](py::object self) { return quota(g, self); });
    b.property("session_id", &field_session_id);
    b.property("executor_url", &executor_url);
    b.property("executor", &field_executor);
    b.property("browser_name", &field_browser_name);
    b.method("__repr__", &describe_server);
    return b.build();
}

}  // namespace hostrel
