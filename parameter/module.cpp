// The configuration module: the items, the store CONFIG, the codecs, the
// value sets, the built-in catalogue and the working directories.
#include "parameter.hpp"

namespace py = pybind11;

TESSALY_MODULE(parameter, exec_parameter)

static void exec_parameter(tessaly::ModuleInit& init) {
    parameter::Globals g = parameter::Globals::of(init.module);

    init.bind_import("os");
    init.bind_from("copy", "deepcopy");
    init.bind_from("quillet", "Quillet");
    init.bind_from("quillet", "is_quillet");
    init.bind_from("errors", "ParameterError");
    init.bind_from("toolkin", "rMkDir");
    init.bind_from("toolkin", "is_collect");

    init.bind("__all__", py::make_tuple("TEST_STATUS", "COMMAND_STATUS", "SEVERITY",
                                        "LOAD_STRATEGY", "LOG_LEVEL", "LOG_TYPES",
                                        "RETRIES_MODE", "AUTH_METHOD", "CONFIG",
                                        "ItemConfig"));

    parameter::define_value_sets(init);

    init.bind("_CONFIG_ITEM_DATA", py::dict());
    init.bind("_std_keys", py::make_tuple("h", "P", "T", "F", "v", "help", "parameter", "true",
                                          "false", "version", "test_case", "info"));
    // Items whose values are never shown: messages and listings print "***".
    init.bind("_SECRET_ITEMS", tessaly::steal(
                                   PyFrozenSet_New(py::make_tuple("AUTH_PASSWD").ptr())));
    // The one masking rule for addresses, also for the entry script's listing.
    init.bind("_mask_password", py::cpp_function(
                                    [](py::object text) { return tessaly::mask_password(text); },
                                    py::name("_mask_password"), py::arg("text")));
    parameter::define_item_class(init, g);

    init.bind("_CONFIG_DATA", py::dict());
    parameter::define_store(init, g);

    parameter::define_number_validators(init);
    parameter::define_list_codecs(init, g);
    parameter::define_size_codecs(init);
    parameter::define_address_flag_codecs(init);

    parameter::register_catalogue(init, g);
    parameter::make_working_dirs(init, g);
    parameter::set_build_values(g);
}
