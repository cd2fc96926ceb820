// Drives a walk coroutine behind the module kit's generator type: the
// actions of a delegated walk pass through unchanged, and what the consumer
// sends, throws or closes reaches the walk that is running. Also the two
// helpers the walks share with the rest of the engine: present and format.
#include <memory>

#include "walk.hpp"

namespace engine {

// Presence of a value that may be a node of a check.
bool present(const Globals& g, py::handle value) {
    return tessaly::present(value, g["Expression"]);
}

py::str format(const char* tmpl, py::tuple args) {
    return py::str(tessaly::percent(py::str(tmpl), args));
}

namespace {

struct WalkState {
    explicit WalkState(Walk w) : walk(std::move(w)) {}
    Walk walk;
    py::object delegate;  // null while the walk's own code runs
};

// Whether the delegate has close(). As `yield from` has it, a look-up that
// fails with another error than AttributeError is reported as unraisable and
// the close goes on.
bool delegate_closes(const py::object& d) {
    try {
        return tessaly::has_attr(d, "close");
    } catch (py::error_already_set& e) {
        e.discard_as_unraisable(d);
        return false;
    }
}

// One resumption of the delegate; a null object when it is exhausted.
py::object resume_delegate(WalkState& st, tessaly::Resume how, const py::object& value) {
    py::object d = st.delegate;
    try {
        switch (how) {
            case tessaly::Resume::next: {
                PyObject* item = PyIter_Next(d.ptr());
                if (item) return py::reinterpret_steal<py::object>(item);
                if (PyErr_Occurred()) throw py::error_already_set();
                return py::object();
            }
            case tessaly::Resume::send:
                if (value.is_none() || !tessaly::has_attr(d, "send")) {
                    return resume_delegate(st, tessaly::Resume::next, value);
                }
                return d.attr("send")(value);
            case tessaly::Resume::throw_in:
                if (!tessaly::has_attr(d, "throw")) {
                    st.delegate = py::object();
                    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(value.ptr())),
                                    value.ptr());
                    throw py::error_already_set();
                }
                return d.attr("throw")(value);
            case tessaly::Resume::close:
                st.delegate = py::object();
                if (delegate_closes(d)) d.attr("close")();
                PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(value.ptr())), value.ptr());
                throw py::error_already_set();
        }
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_StopIteration)) throw;
    }
    return py::object();
}

py::object step(WalkState& st, const tessaly::Signal& signal) {
    // Walks nest through one another; a body that reaches itself again
    // ends in RecursionError, not in a crash.
    tessaly::RecursionGuard guard(" in the walk of a test");
    tessaly::Resume how = signal.how;
    py::object value = signal.value;
    while (true) {
        if (st.delegate) {
            py::object item = resume_delegate(st, how, value);
            if (item) return item;
            st.delegate = py::object();
        } else if (how == tessaly::Resume::throw_in || how == tessaly::Resume::close) {
            // No handler of a walk stands around a yield: the walk ends here.
            signal.raise();
        }
        how = tessaly::Resume::next;
        value = py::none();
        auto h = st.walk.handle();
        h.resume();
        if (h.done()) throw py::stop_iteration();
        auto& promise = h.promise();
        py::object produced = std::move(promise.value);
        promise.value = py::object();
        if (!promise.delegate) return produced;
        st.delegate = py::iter(produced);
    }
}

}  // namespace

py::object as_generator(Walk walk, py::object held) {
    auto st = std::make_shared<WalkState>(std::move(walk));
    // The walk in progress is shown too: a delegated walk holds `self` as well.
    return tessaly::make_generator(
        [st](py::handle, const tessaly::Signal& signal) { return step(*st, signal); },
        std::move(held), tessaly::Flavour::generator,
        [st](visitproc visit, void* arg) {
            Py_VISIT(st->delegate.ptr());
            return 0;
        });
}

}  // namespace engine
