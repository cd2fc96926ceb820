// An error class of the system. Each takes its arguments as the
// interpreter's Exception does and keeps its message (its one argument) as
// the attribute `message`.
#include "errors.hpp"
#include "interp.hpp"

namespace errors {

namespace {

// BaseException.__init__(self, *args), then `message`: the one argument, ""
// for none, the interpreter's text of several. The initialisation goes on to
// the classes past the interpreter's exceptions in the instance's order, so a
// mixin named after an error class (class E(Failed, Mixin)) is initialised
// too. The positional arguments are the exception's own; the mixin gets the
// keywords, which BaseException takes none of.
void init_error(py::object self, py::args args, py::kwargs kwargs) {
    py::handle base = PyExc_BaseException;
    base.attr("__init__")(self, *args);
    py::object message;
    if (args.size() == 1) message = args[0];
    else if (args.size() == 0) message = py::str("");
    else message = tessaly::str_of(self);
    self.attr("message") = message;
    py::tuple mro = py::type::handle_of(self).attr("__mro__");
    std::size_t i = 0;
    while (i < mro.size() && mro[i].ptr() != base.ptr()) ++i;
    py::handle object = reinterpret_cast<PyObject*>(&PyBaseObject_Type);
    for (++i; i < mro.size(); ++i) {
        PyObject* own = tessaly::interp::type_dict(reinterpret_cast<PyTypeObject*>(mro[i].ptr()));
        if (!own || !tessaly::contains(own, py::str("__init__"))) continue;
        if (mro[i].ptr() == object.ptr()) break;
        tessaly::builtin("super")(base, self).attr("__init__")(**kwargs);
        return;
    }
    if (kwargs.size()) {
        PyErr_Format(PyExc_TypeError, "%s() takes no keyword arguments",
                     Py_TYPE(self.ptr())->tp_name);
        throw py::error_already_set();
    }
}

py::object get_nothing(py::object self) {
    py::tuple args = self.attr("args");
    return args.size() ? py::object(args[0]) : py::object(py::none());
}

}  // namespace

py::object make_error(tessaly::ModuleInit& init, const char* name, py::handle base,
                      const char* doc) {
    tessaly::ClassBuilder b(init.module, name);
    b.base(base).doc(doc);
    b.init(&init_error);
    py::object cls = b.build();
    init.bind(name, cls);
    return cls;
}

void add_get_nothing(py::handle cls) {
    cls.attr("get_nothing") =
        tessaly::instance_method(py::cpp_function(&get_nothing, py::name("get_nothing")));
}

}  // namespace errors
