// HTTP helpers through the client package `requests`, which is looked up as
// the module attribute at every call.
#include "common.hpp"
#include "toolkin.hpp"

namespace toolkin {

namespace {

bool starts_with(py::handle text, const char* prefix) {
    return truth(text.attr("startswith")(prefix));
}

}  // namespace

// Lower-casing lets callers look names up in one spelling, as download does with "content-length".
// Names that differ only in case collapse into one entry, and the later value wins.
py::dict lowered_headers(py::handle response) {
    py::dict out;
    for (py::handle item : response.attr("headers").attr("items")()) {
        py::object kv = py::reinterpret_borrow<py::object>(item);
        out[py::object(kv[py::int_(0)]).attr("lower")()] = kv[py::int_(1)];
    }
    return out;
}

py::object get_api_data(const Globals& g, py::object endpoint, py::object timeout) {
    // The scheme mark is searched for anywhere in the endpoint, not just at its start.
    if (!tessaly::contains(endpoint, py::str("://")))
        endpoint = py::str("http://") + endpoint;
    py::dict kw = request_kwargs(timeout);
    kw["allow_redirects"] = true;
    py::object response = g["requests"].attr("get")(endpoint, **kw);
    if (status_ok(response.attr("status_code"))) return response.attr("content");
    // A refused status is not raised: it gives an empty string, which get_api_json in turn reads
    // as an empty dict.
    return py::str("");
}

py::object get_api_json(const Globals& g, py::object endpoint, py::object timeout) {
    // Called through the module attribute, so a replacement bound under that name is used here
    // too.
    py::object data = g["get_api_data"](endpoint, timeout);
    if (!truth(data)) return py::dict();
    try {
        return g["json"].attr("loads")(data);
    } catch (py::error_already_set& e) {
        // A body that is not JSON (or not text) carries no information;
        // callers report that with their own message.
        if (e.matches(PyExc_ValueError) || e.matches(PyExc_TypeError)) return py::dict();
        throw;
    }
}

py::object get_url_headers(const Globals& g, py::object url, py::object timeout) {
    py::dict kw = request_kwargs(timeout);
    // The client does not follow redirects for HEAD unless asked, so a 301 fails the status test
    // and yields an empty dict.
    py::object response = g["requests"].attr("head")(url, **kw);
    if (status_ok(response.attr("status_code"))) return lowered_headers(response);
    return py::dict();
}

py::object normalize_url(py::object url, py::object base) {
    // Complete addresses are settled first, so a base is never put in front of them.
    if (starts_with(url, "http://") || starts_with(url, "https://") ||
        tessaly::taken_as_written(url))
        return url;
    if (truth(base)) {
        // An empty url means the base itself, without an added slash.
        if (py::len(url) == 0) return base;
        if (starts_with(url, "/")) return base + url;
        return base + py::str("/") + url;
    }
    // A path from the root names no host, so without a base there is nothing to complete it with.
    // Other text is taken to begin with the host.
    if (starts_with(url, "/"))
        tessaly::raise_builtin(PyExc_ValueError, py::str("Не определён базовый URL для ") + url);
    return py::str("http://") + url;
}

}  // namespace toolkin
