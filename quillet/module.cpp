// The ordered-enumeration module: enumeration classes whose members are
// ordered names, and their mutable variant.
#include "quillet.hpp"

TESSALY_MODULE(quillet, exec_quillet)

static void exec_quillet(tessaly::ModuleInit& init) {
    namespace py = pybind11;
    init.bind_from("types", "MethodType");
    init.bind_from("types", "FunctionType");
    init.bind_from("toolkin", "pzUnpack");
    init.bind_from("toolkin", "typOrPz");
    init.bind_from("toolkin", "concat");
    init.bind("__all__", py::make_tuple("Quillet", "QuilletMutant", "is_quillet"));
    tessaly::register_iterator(init.module);

    py::handle type = reinterpret_cast<PyObject*>(&PyType_Type);
    tessaly::ClassBuilder meta(init.module, "mQuillet");
    meta.base(type);
    quillet::add_creation(meta);
    quillet::add_queries(meta);
    py::object mQuillet = meta.build();
    init.bind("mQuillet", mQuillet);

    tessaly::ClassBuilder mutable_meta(init.module, "mmQuillet");
    mutable_meta.base(mQuillet);
    quillet::add_mutant(mutable_meta);
    py::object mmQuillet = mutable_meta.build();
    init.bind("mmQuillet", mmQuillet);

    // Class creation looks the module's classes up by name, so each is bound
    // before the next one is built.
    tessaly::ClassBuilder base(init.module, "Quillet");
    base.base(reinterpret_cast<PyObject*>(&PyBaseObject_Type)).meta(mQuillet);
    quillet::add_factory(base);
    py::object Quillet = base.build();
    init.bind("Quillet", Quillet);

    init.bind("QuilletMutant",
              tessaly::ClassBuilder(init.module, "QuilletMutant").base(Quillet).meta(mmQuillet).build());

    init.def_fn(
        "is_quillet",
        [mQuillet](py::object obj) {
            int r = PyObject_IsInstance(obj.ptr(), mQuillet.ptr());
            if (r < 0) throw py::error_already_set();
            return r == 1;
        },
        py::arg("obj"));
}
