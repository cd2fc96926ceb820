// The run settings of a test, read anew from its attributes and the
// configuration at every reading: activity, retries, repetitions, fatality,
// trigger, tags, parameters, instances, weight, browser set, window size,
// retry selection, title, scope and source position.
#include <string>
#include <vector>

#include "model.hpp"

namespace grammel {

namespace {

// Computes a test's settings as Python properties. An optional setting comes from the test's _args
// dictionary when its key is there, else from the configuration or a constant. The results build
// on each other through attributes of the test: is_retries gates retries, a non-zero retries fixes
// repeated at 1, and browser, _parameter and repeated multiply into instances, which weight may
// use. Reading browser can also change the test's status.
py::dict args_of(py::handle self) { return self.attr("_args"); }

// The key decides, not the value: a stored None or empty text is returned and hides the fallback.
py::object arg_or(py::handle self, const char* key, py::object fallback) {
    py::dict a = args_of(self);
    if (a.contains(key)) return a[key];
    return fallback;
}

py::object attr_entry(py::handle self, const char* key) {
    // Construction always fills these; a missing one is the dictionary's KeyError.
    return args_of(self)[py::str(key)];
}

py::object as_int(py::handle v) { return py::int_(py::reinterpret_borrow<py::object>(v)); }

// Without the attribute this is the configured set, or chrome alone when that is empty; with it,
// BROWSERS can only be narrowed. An empty intersection marks the test SKIPPED as a side effect of
// the reading.
py::object browser_set(py::object self) {
    py::object config = grammel::config();
    py::dict a = args_of(self);
    py::handle frozenset_t(reinterpret_cast<PyObject*>(&PyFrozenSet_Type));
    if (!a.contains("browser")) {
        py::object configured = config.attr("BROWSERS");
        if (tessaly::truth(configured)) return configured;
        return frozenset_t(py::make_tuple(py::str("chrome")));
    }
    py::object value = a["browser"];
    py::object names = value;
    // Only a text is split, lower-cased and stripped; names in another collection must match
    // exactly. With BROWSERS of chrome and edge, "Chrome, Firefox" leaves chrome.
    if (PyUnicode_Check(value.ptr())) {
        py::list pieces;
        for (auto p : value.attr("lower")().attr("split")(",")) pieces.append(p.attr("strip")());
        names = pieces;
    }
    py::object result = frozenset_t(config.attr("BROWSERS")).attr("intersection")(frozenset_t(names));
    if (!tessaly::truth(result))
        self.attr("set_status")(module_attr("TEST_STATUS").attr("SKIPPED"));
    return result;
}

py::object window_size(py::object self) {
    py::object config = grammel::config();
    py::object value = arg_or(self, "size", config.attr("PAGE_SIZE"));
    // Keywords must return before the splitting: "maximize" contains the separator x and would
    // fall apart into "ma" and "imize", which as_int rejects. Lower-casing comes later, so the
    // match is case-sensitive.
    for (const char* keyword : {"maximize", "fullscreen", "minimize"})
        if (tessaly::compare(value, py::str(keyword), Py_EQ)) return value;
    if (!tessaly::truth(value)) return config.attr("PAGE_SIZE");
    py::object items = value;
    if (PyUnicode_Check(value.ptr())) {
        py::object text = value.attr("strip")().attr("lower")();
        // Dropping empty pieces lets mixed separators work: "1920 x 1080" becomes "1920xxx1080"
        // and still yields two numbers.
        for (const char* sep : {",", ";", " "}) text = text.attr("replace")(sep, "x");
        py::list pieces;
        for (auto p : text.attr("split")("x"))
            if (tessaly::truth(p)) pieces.append(p);
        items = pieces;
    }
    if (py::len(items) != 2) tessaly::raise_builtin(PyExc_TypeError, value);
    py::list pair(items);
    py::object width = as_int(pair[0]), height = as_int(pair[1]);
    py::object max = tessaly::builtin("max");
    return py::make_tuple(max(width, 516), max(height, 134));
}

// The configured mode picks the rule: FLAKY hands back the flaky attribute as stored, CRITICAL
// accepts blocker severity too, BLOCKER accepts only its own, and a remaining mode is true only if
// it is ALL.
py::object is_retries(py::object self) {
    py::object mode = grammel::config().attr("RETRIES_MODE");
    py::object modes = module_attr("RETRIES_MODE");
    py::object severity_set = module_attr("SEVERITY");
    if (tessaly::compare(mode, modes.attr("FLAKY"), Py_EQ)) return attr_entry(self, "flaky");
    py::object severity = arg_or(self, "severity", py::none());
    if (tessaly::compare(mode, modes.attr("CRITICAL"), Py_EQ))
        return py::bool_(tessaly::compare(severity, severity_set.attr("CRITICAL"), Py_EQ) ||
                         tessaly::compare(severity, severity_set.attr("BLOCKER"), Py_EQ));
    if (tessaly::compare(mode, modes.attr("BLOCKER"), Py_EQ))
        return py::bool_(tessaly::compare(severity, severity_set.attr("BLOCKER"), Py_EQ));
    return py::bool_(tessaly::compare(mode, modes.attr("ALL"), Py_EQ));
}

py::object retries(py::object self) {
    // Eligibility outranks the count: a retries attribute of 3 still gives 0 when is_retries is
    // false.
    if (!tessaly::truth(self.attr("is_retries"))) return py::int_(0);
    py::dict a = args_of(self);
    if (a.contains("retries")) return as_int(a["retries"]);
    return grammel::config().attr("RETRIES");
}

py::object repeated(py::object self) {
    // Retries and repetitions exclude each other, so a non-zero retry count overrides the repeated
    // attribute.
    if (!tessaly::compare(py::int_(0), self.attr("retries"), Py_EQ)) return py::int_(1);
    py::dict a = args_of(self);
    if (a.contains("repeated")) return as_int(a["repeated"]);
    return grammel::config().attr("TEST_REPEATED");
}

py::object instances(py::object self) {
    py::list parameter = self.attr("_parameter");
    py::object count = py::int_(py::len(self.attr("browser")));
    if (py::len(parameter)) count = py::int_(py::len(parameter)) * count;
    py::object times = self.attr("repeated");
    // A zero is skipped as a factor instead of emptying the product. Two browsers, three parameter
    // sets and four repetitions give 3 * 2 * 4 = 24.
    if (tessaly::truth(times)) count = count * times;
    return count;
}

py::object parameters(py::object self) {
    py::dict merged;
    for (auto set : self.attr("_parameter")) {
        // A parameter set is a pair; anything else is the unpacking error.
        auto [args, kwargs] = tessaly::unpack<2>(set);
        py::dict one;
        Py_ssize_t i = 0;
        for (auto v : args) one[py::int_(i++)] = v;
        one.attr("update")(kwargs);
        // Later sets overwrite equal keys: ((1, 2), {"a": 3}) followed by ((5,), {}) gives {0: 5,
        // 1: 2, "a": 3}.
        merged.attr("update")(one);
    }
    return merged;
}

// Serves as __len__, so the result must be an integer Python accepts as a length. A single-thread
// test counts its script once per instance: 5 items and 6 instances make 30 before clamp_weight.
py::object weight(py::object self) {
    py::object w = py::int_(py::len(self.attr("_script")));
    if (tessaly::truth(self.attr("single_thread"))) w = w * self.attr("instances");
    return py::int_(clamp_weight(w));
}

}  // namespace

static py::object test_is_active(py::object self) {
    py::object active = attr_entry(self, "active");
    // Returning here leaves browser unread, so an inactive test is not marked SKIPPED by
    // browser_set.
    if (!tessaly::truth(active)) return active;
    return py::bool_(py::len(self.attr("browser")) > 0);
}

static auto test_tags(py::object self) {
    py::set out;
    for (auto t : attr_entry(self, "tags"))
        out.add(py::str(t).attr("strip")().attr("lower")());
    return out;
}

static py::object test_retries_sleep(py::object self) {
    py::dict a = args_of(self);
    if (a.contains("retries_sleep")) return py::float_(py::object(a["retries_sleep"]));
    return grammel::config().attr("RETRIES_SLEEP");
}

// The functions above reach each other through these Python names, so renaming a property means
// changing those reads too.
void add_test_settings(ClassBuilder& b) {
    b.property("trigger", [](py::object self) { return arg_or(self, "trigger", py::str("")); })
        .property("is_active", &test_is_active)
        .property("is_negative", [](py::object self) { return attr_entry(self, "negative"); })
        .property("single_thread", [](py::object self) { return attr_entry(self, "single_thread"); })
        .property("description", [](py::object self) { return attr_entry(self, "description"); })
        .property("tags", &test_tags)
        .property("fatality", [](py::object self) { return fatality_of(self); })
        .property("retries", &retries)
        .property("repeated", &repeated)
        .property("retries_sleep", &test_retries_sleep)
        .property("instances", &instances)
        .property("parameters", &parameters)
        .method("__len__", &weight)
        .property("browser", &browser_set)
        .property("size", &window_size)
        .property("is_retries", &is_retries)
        .property("title", [](py::object self) { return self.attr("__name__"); })
        .property("scope", [](py::object self) { return module_attr("SCOPE")(self.attr("scope_uuid")); });
}

}  // namespace grammel
