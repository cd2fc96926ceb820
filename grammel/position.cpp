/*
 * Finds the file and line of the user's statement by walking the Python call stack outwards from
 * the current frame. The line is usually kept as a SourceLine, a code object with an instruction
 * offset, and becomes a number only through line_number or read_lineno. The type has to be
 * registered before such a value can be cast to a Python object.
 */
#include "position.hpp"

#include "parts.hpp"

#include <sys/stat.h>

#include "interp.hpp"
#include "support.hpp"

namespace grammel {

namespace {

bool is_regular_file(py::handle filename) {
    // The name as the file system sees it (os.path.isfile semantics).
    PyObject* raw = PyUnicode_EncodeFSDefault(filename.ptr());
    // A name that cannot be encoded counts as no file; the pending error is cleared so that the
    // stack walk can go on.
    if (!raw) {
        PyErr_Clear();
        return false;
    }
    py::object bytes = py::reinterpret_steal<py::object>(raw);
    struct stat st {};
    return ::stat(PyBytes_AS_STRING(bytes.ptr()), &st) == 0 && S_ISREG(st.st_mode);
}

// A tracer may have set the frame's line itself: then it is read at once.
py::object line_of(PyFrameObject* f, py::handle code) {
    // The offset from PyFrame_GetLasti is the one PyCode_Addr2Line takes later, and the owned code
    // reference keeps the line table alive after the frame is gone.
    if (tessaly::interp::is_traced()) return py::int_(PyFrame_GetLineNumber(f));
    return py::cast(SourceLine{py::reinterpret_borrow<py::object>(code), PyFrame_GetLasti(f)});
}

}  // namespace

py::object line_number(py::handle lineno) {
    if (!py::isinstance<SourceLine>(lineno)) return py::reinterpret_borrow<py::object>(lineno);
    const SourceLine& line = lineno.cast<const SourceLine&>();
    return py::int_(PyCode_Addr2Line(reinterpret_cast<PyCodeObject*>(line.code.ptr()), line.offset));
}

py::object read_lineno(py::handle self) {
    py::object stored = self.attr("_lineno");
    if (!py::isinstance<SourceLine>(stored)) return stored;
    // Writing the number back also drops this object's reference to the SourceLine, and with it to
    // the code object.
    py::object number = line_number(stored);
    self.attr("_lineno") = number;
    return number;
}

void register_source_line(py::handle module) {
    // Local to this library and registered once per process: a second
    // module object binds the same type.
    if (PyTypeObject* known = tessaly::interp::registered_type<SourceLine>()) {
        // pybind11 raises an error when a type is registered a second time, so the known type is
        // only bound under the name.
        py::setattr(module, "_SourceLine", reinterpret_cast<PyObject*>(known));
        return;
    }
    // Immutable: copies of a statement share it.
    py::class_<SourceLine>(module, "_SourceLine", py::module_local())
        .def("__copy__", [](py::object self) { return self; })
        .def("__deepcopy__", [](py::object self, py::object) { return self; });
}

SourcePosition source_position(EmptySetting empty) {
    SourcePosition none{py::str(""), py::str("")};
    py::str prefix(config().attr("TEST_CONFIG_PATH"));
    if (py::len(prefix) == 0 && empty == EmptySetting::no_position) return none;
    py::object own = tessaly::attr_or(this_module(), "__file__", py::str(""));

    // Owned references throughout, so an error on the way leaks nothing.
    py::object frame = py::reinterpret_borrow<py::object>(
        reinterpret_cast<PyObject*>(PyEval_GetFrame()));
    // Ends with a null frame past the outermost caller, or at once when no Python code is running;
    // both give the empty pair.
    while (frame) {
        auto* f = reinterpret_cast<PyFrameObject*>(frame.ptr());
        py::object code = py::reinterpret_steal<py::object>(
            reinterpret_cast<PyObject*>(PyFrame_GetCode(f)));
        py::object filename = code.attr("co_filename");
        // The text check comes first because the later tests rely on it, and the file system is
        // asked last, only for names that passed the rest. With the prefix "/proj/tests", a frame
        // of "/lib/util.py" is passed over and its caller in "/proj/tests/a.py" is taken.
        bool ok = PyUnicode_Check(filename.ptr()) &&
                  tessaly::truth(filename.attr("startswith")(prefix)) &&
                  !tessaly::compare(filename, own, Py_EQ) && is_regular_file(filename);
        if (ok) return SourcePosition{filename, line_of(f, code)};
        frame = py::reinterpret_steal<py::object>(
            reinterpret_cast<PyObject*>(PyFrame_GetBack(f)));
    }
    return none;
}

}  // namespace grammel

namespace grammel {

// Resolves the line at once, so the Python caller gets a plain number instead of a SourceLine, or
// two empty texts when no frame fits.
static py::tuple source_position_pair(bool any_file) {
    SourcePosition pos =
        source_position(any_file ? EmptySetting::any_file : EmptySetting::no_position);
    return py::make_tuple(pos.filename, line_number(pos.lineno));
}

void bind_source_position(ModuleInit& init) {
    register_source_line(init.module);
    def_fn(init, "_source_position", &source_position_pair, py::arg("any_file") = false);
}

}  // namespace grammel
