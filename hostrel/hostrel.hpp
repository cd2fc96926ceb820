// Shared between the files of the hostrel module.
#pragma once
#include "common.hpp"

namespace hostrel {

namespace py = pybind11;

using tessaly::Globals;

// The metaclass that registers server extensions in `_SERVERS`.
py::object make_meta_server(tessaly::ModuleInit& init, const Globals& g);
// The base class of server extensions, made by that metaclass.
py::object make_base_server(tessaly::ModuleInit& init, const Globals& g, py::handle meta);

}  // namespace hostrel
