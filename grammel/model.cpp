/*
 * Small helpers for building and copying tests, scripts and steps: keyword keys are normalised,
 * class namespaces and argument dictionaries copied, identifier texts made, and objects recognised
 * by the metaclass of their class. Copies are shallow, so a copy can gain or lose entries without
 * touching its source while the values stay shared. A source position is stored as given by
 * set_file_info, and the lineno property passes it through read_lineno, which may replace the
 * stored value by a number.
 */
#include "model.hpp"

#include "interp.hpp"

#include <sys/random.h>

#include <cerrno>

namespace grammel {

namespace {

// A text that lower-casing and stripping give back unchanged: plain ASCII
// without capitals, its first and last characters visible. Keywords as
// written in test scripts are nearly always of this kind.
bool already_normal(py::handle key) {
    if (!PyUnicode_CheckExact(key.ptr()) || !PyUnicode_IS_ASCII(key.ptr())) return false;
    Py_ssize_t n = PyUnicode_GET_LENGTH(key.ptr());
    if (n == 0) return false;
    const Py_UCS1* c = PyUnicode_1BYTE_DATA(key.ptr());
    // Every ASCII character that strip() removes is at or below the space, so this test may refuse
    // a text strip() would keep but never passes one it would change. A refusal only costs the
    // slower path in lower_strip.
    if (c[0] <= ' ' || c[0] == 0x7f || c[n - 1] <= ' ' || c[n - 1] == 0x7f) return false;
    for (Py_ssize_t i = 0; i < n; ++i)
        if (c[i] >= 'A' && c[i] <= 'Z') return false;
    return true;
}

// getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop moves on by
// what arrived and retries on EINTR. After false the buffer may be partly filled and must not be
// used.
bool random_bytes(unsigned char* out, size_t n) {
    while (n > 0) {
        ssize_t got = getrandom(out, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

py::object lower_strip(py::handle key) {
    // The key itself when the result would be equal to it: every test and
    // every runnable copy then shares the key texts of the keywords written.
    if (already_normal(key)) return py::reinterpret_borrow<py::object>(key);
    return py::str(key).attr("lower")().attr("strip")();
}

py::str shared_text(const char* text) { return kit().text(text); }

py::dict normalised_keywords(py::handle kwargs) {
    py::dict out;
    // A repeated key keeps its first place and takes the last value: {"Name": 1, "x": 2, " name":
    // 3} gives {"name": 3, "x": 2}.
    for (auto kv : tessaly::dict_items(kwargs)) out[lower_strip(kv.first)] = kv.second;
    return out;
}

py::str new_uuid() {
    // What str(uuid.uuid4()) gives, from the same source of random bytes
    // (the kernel's), without building a UUID object for every step and copy.
    unsigned char b[16];
    if (!random_bytes(b, sizeof b)) return py::str(module_attr("uuid").attr("uuid4")());
    // The high half of byte 6 holds the version and the top two bits of byte 8 the variant: 0xab
    // becomes 0x4b, and 0xff becomes 0xbf. The other 122 bits stay random.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    static const char digits[] = "0123456789abcdef";
    // 32 hex digits and 4 hyphens fill the array exactly; there is no terminating zero, so the
    // length is passed along below.
    char text[36];
    int at = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text[at++] = '-';
        text[at++] = digits[b[i] >> 4];
        text[at++] = digits[b[i] & 0x0f];
    }
    return py::str(text, sizeof text);
}

py::dict copy_namespace(py::handle cls) {
    if (PyType_Check(cls.ptr())) {
        // The class's own dictionary copied at once (same entries, same order).
        PyObject* own = tessaly::interp::type_dict(reinterpret_cast<PyTypeObject*>(cls.ptr()));
        if (!own)
            tessaly::raise_builtin(PyExc_TypeError,
                                   tessaly::format("the class %r has no namespace to copy", cls));
        PyObject* copied = PyDict_Copy(own);
        if (!copied) throw py::error_already_set();
        py::dict ns = py::reinterpret_steal<py::dict>(copied);
        for (const char* name : {"__dict__", "__weakref__"}) {
            py::str key = shared_text(name);
            // Deleting an absent key would raise KeyError, and a class need not have both entries.
            int has = PyDict_Contains(ns.ptr(), key.ptr());
            if (has < 0 || (has && PyDict_DelItem(ns.ptr(), key.ptr()) < 0)) throw py::error_already_set();
        }
        return ns;
    }
    py::dict ns;
    py::object items = cls.attr("__dict__").attr("items")();
    for (auto item : items) {
        py::tuple kv = py::reinterpret_borrow<py::tuple>(item);
        py::object key = kv[0];
        if (tessaly::compare(key, py::str("__dict__"), Py_EQ) ||
            tessaly::compare(key, py::str("__weakref__"), Py_EQ))
            continue;
        ns[key] = kv[1];
    }
    return ns;
}

py::object type_new(py::handle meta, py::handle name, py::handle bases, py::handle ns) {
    return tessaly::type_new(meta, name, bases, ns);
}

py::object bare_instance(py::handle cls) {
    py::handle object(reinterpret_cast<PyObject*>(&PyBaseObject_Type));
    return object.attr("__new__")(cls);
}

py::dict copy_args(py::handle self) {
    // py::dict of a value that is already a dict only takes another reference, so PyDict_Copy is
    // what separates the result from the object's own _args.
    PyObject* d = PyDict_Copy(py::dict(self.attr("_args")).ptr());
    if (!d) throw py::error_already_set();
    return py::reinterpret_steal<py::dict>(d);
}

py::object fatality_of(py::handle self) {
    py::dict a = self.attr("_args");
    // Being present is what counts: a given None or 0 yields False and does not fall back to the
    // configuration.
    if (a.contains("fatality")) return py::bool_(tessaly::truth(a["fatality"]));
    return config().attr("TEST_FATALITY");
}

static void model_set_file_info(py::object self, py::object filename, py::object lineno) {
    self.attr("_lineno") = lineno;
    self.attr("_filename") = filename;
}

void add_source_position(ClassBuilder& b) {
    b.method("set_file_info",
             &model_set_file_info,
             py::arg("self"), py::arg("filename"), py::arg("lineno"))
        .property("lineno", [](py::object self) { return read_lineno(self); })
        .property("filename", [](py::object self) { return self.attr("_filename"); });
}

py::object percent(const char* fmt, py::handle value) { return tessaly::percent(py::str(fmt), value); }

py::object make_warning(py::handle text) { return module_attr("WARNING")(text); }

namespace {
// Looks at the type of obj, not at obj: an instance matches when its class was made by the
// metaclass or one derived from it. A metaclass name that is not bound matches nothing.
bool type_made_by(py::handle obj, const char* meta_name) {
    py::object meta = module_attr_or_null(meta_name);
    if (!meta) return false;
    return tessaly::is_instance(reinterpret_cast<PyObject*>(Py_TYPE(obj.ptr())), meta);
}
}  // namespace

bool is_script_object(py::handle obj) {
    return is_instance_of(obj, "SCRIPT") || type_made_by(obj, "MetaScript");
}
bool is_step_object(py::handle obj) { return type_made_by(obj, "MetaStep"); }
bool is_test_object(py::handle obj) { return type_made_by(obj, "Tessaly"); }

}  // namespace grammel
