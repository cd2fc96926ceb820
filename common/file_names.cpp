/*
 * Refuses a name at the first test it fails; `basename` has the last word.
 */
#include "file_names.hpp"

#include "pyops.hpp"

namespace tessaly {

bool is_bare_file_name(py::handle name, py::handle basename) {
    if (!PyUnicode_Check(name.ptr())) return false;
    py::str text = py::reinterpret_borrow<py::str>(name);
    if (!truth(text) || compare(text, py::str("."), Py_EQ) || compare(text, py::str(".."), Py_EQ))
        return false;
    // NUL needs its length: without it the text is empty, which every name contains.
    for (py::str sep : {py::str("/"), py::str("\\"), py::str("\0", 1)})
        if (contains(text, sep)) return false;
    return compare(text, basename(text), Py_EQ);
}

}  // namespace tessaly
