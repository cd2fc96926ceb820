// The ordered-enumeration module: enumeration classes whose members are
// ordered names, and their mutable variant.
#include "quillet.hpp"

TESSALY_MODULE(quillet, exec_quillet)

static void exec_quillet(tessaly::ModuleInit& init) {
    namespace py = pybind11;
    tessaly::Globals g = tessaly::Globals::of(init.module);
    init.bind_from("types", "MethodType");
    init.bind_from("types", "FunctionType");
    init.bind_from("toolkin", "pzUnpack");
    init.bind_from("toolkin", "typOrPz");
    init.bind_from("toolkin", "concat");
    init.bind("__all__", py::make_tuple("Quillet", "QuilletMutant", "is_quillet"));

    tessaly::ClassBuilder meta(init.module, "mQuillet");
    meta.base(tessaly::type_type());
    quillet::add_creation(meta, g);
    quillet::add_queries(meta, g);
    py::object mQuillet = meta.build();
    init.bind("mQuillet", mQuillet);

    tessaly::ClassBuilder mutable_meta(init.module, "mmQuillet");
    mutable_meta.base(mQuillet);
    quillet::add_mutant(mutable_meta, g);
    py::object mmQuillet = mutable_meta.build();
    init.bind("mmQuillet", mmQuillet);

    // Class creation looks the module's classes up by name, so each is bound
    // before the next one is built.
    tessaly::ClassBuilder base(init.module, "Quillet");
    base.base(reinterpret_cast<PyObject*>(&PyBaseObject_Type)).meta(mQuillet);
    quillet::add_factory(base, g);
    py::object Quillet = base.build();
    init.bind("Quillet", Quillet);

    init.bind("QuilletMutant",
              tessaly::ClassBuilder(init.module, "QuilletMutant").base(Quillet).meta(mmQuillet).build());

    init.def_fn(
        "is_quillet", [g](py::object obj) { return tessaly::is_instance(obj, g["mQuillet"]); },
        py::arg("obj"));
}
