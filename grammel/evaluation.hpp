// Evaluation of expression nodes against the browser object: the polling
// wait, the text-joining addition and the evaluator of one node.
#pragma once
#include <functional>

#include <pybind11/pybind11.h>

namespace grammel {

namespace py = pybind11;

// Calls `call` until it gives True or a value other than None, False and the
// empty text, or until `timeout` seconds have passed (a false timeout means
// CONFIG.WAIT_TIMEOUT); pauses CONFIG.WAIT_FREQUENCY seconds between calls.
// Exceptions of `call` pass out at once.
py::object op_wait(const std::function<py::object()>& call, py::handle timeout);

// Expression.timeout(arg): with a true arg, that operand's time-out (its own
// when it is timed, else CONFIG.WAIT_TIMEOUT); else the longest time-out of
// the node's timed operands, or CONFIG.WAIT_TIMEOUT when that is not true.
py::object node_timeout(py::handle self, py::handle arg);

// arg1 + arg2, joined as texts when either is a text.
py::object op_add(py::handle arg1, py::handle arg2);

// Expression.__call__: evaluates the node `self` against `browser`.
py::object evaluate(py::handle self, py::handle browser);

}  // namespace grammel
