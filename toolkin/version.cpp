// Version: a dotted version text that compares component by component,
// each differing pair as text after both are zero-filled to one length.
#include "common.hpp"
#include "toolkin.hpp"

namespace toolkin {

namespace {

// Keeps a version as its source text and the list of its dot-separated parts, and compares through
// length and iteration instead of reading the other side's fields. Equality needs equal lengths
// and equal parts; ordering pads the shorter side and lets one pair decide. The inclusive
// operators combine the two through Python's own comparison protocol.
py::object version_eq(py::object self, py::object other) {
    if (py::len(self) != py::len(other)) return py::bool_(false);
    py::iterator a = py::iter(self), b = py::iter(other);
    for (; a != py::iterator::sentinel(); ++a, ++b) {
        // Lengths were compared above; this guards the read of *b should the other side yield
        // fewer items than its length says.
        if (b == py::iterator::sentinel()) break;
        if (!tessaly::compare(*a, *b, Py_EQ)) return py::bool_(false);
    }
    return py::bool_(true);
}

// The first differing pair decides; `op` is Py_GT or Py_LT.
py::object version_order(const Globals& g, py::object self, py::object other, int op) {
    // A missing part becomes an empty text, which zfill turns into zeros: "1.2" against "1.2.1"
    // compares "0" with "1" and is the lesser.
    py::object pairs = g["zip_longest"](self, other, py::arg("fillvalue") = py::str(""));
    for (py::handle pair : pairs) {
        py::tuple t = py::reinterpret_borrow<py::tuple>(pair);
        py::object a = t[0], b = t[1];
        if (tessaly::compare(a, b, Py_EQ)) continue;
        py::int_ n(std::max(py::len(a), py::len(b)));
        // Equal width makes text order agree with numeric order for digits: 9 against 10 becomes
        // "09" against "10", where unpadded "9" would come out greater.
        py::object fa = a.attr("zfill")(n), fb = b.attr("zfill")(n);
        return tessaly::rich_compare(fa, fb, op);
    }
    return py::bool_(false);
}

// `self == version or self <op> version`
py::object or_equal(py::object self, py::object other, int op) {
    py::object e = tessaly::rich_compare(self, other, Py_EQ);
    if (truth(e)) return e;
    return tessaly::rich_compare(self, other, op);
}

}  // namespace

static void init_version(py::object self, py::object version) {
    // Taking the text first lets numbers and other Version objects in; the latter give back their
    // _source through __str__.
    py::str source(version);
    self.attr("_source") = source;
    self.attr("_version") = source.attr("split")(".");
}

// No __iter__ is defined: Python iterates by calling __getitem__ from 0 until the parts list
// raises IndexError, and both comparison helpers rely on this.
py::object make_version_class(py::handle module) {
    using py::arg;
    Globals g = Globals::of(module);
    return tessaly::ClassBuilder(module, "Version")
        .init(&init_version, arg("self"), arg("version"))
        .method("__eq__", &version_eq, arg("self"), arg("version"))
        .method("__gt__", [g](py::object s, py::object v) { return version_order(g, s, v, Py_GT); },
                arg("self"), arg("version"))
        .method("__ge__", [](py::object s, py::object v) { return or_equal(s, v, Py_GT); },
                arg("self"), arg("version"))
        .method("__lt__", [g](py::object s, py::object v) { return version_order(g, s, v, Py_LT); },
                arg("self"), arg("version"))
        .method("__le__", [](py::object s, py::object v) { return or_equal(s, v, Py_LT); },
                arg("self"), arg("version"))
        .method("__repr__", [](py::object self) { return self.attr("_source"); }, arg("self"))
        .alias("__str__", "__repr__")
        .method("__getitem__",
                [](py::object self, py::object item) { return self.attr("_version")[item]; },
                arg("self"), arg("item"))
        .method("__len__", [](py::object self) { return py::len(self.attr("_version")); },
                arg("self"))
        .build();
}

}  // namespace toolkin
