// FP and SP: selector objects that stand in for one element, inside frames
// (FP) or at the end of a shadow-root path (SP); ShadowPath, the path an SP
// resolves to.
//
// Both forward the attribute reads they do not answer to the element they
// stand for. Dunder names and their own field names are never forwarded, and
// fields are read from the instance dict, so the copy machinery, hasattr
// probes and objects made without __init__ never reach the forwarding (nor
// recurse through it).
#include "parts.hpp"
#include "resolver.hpp"
#include "support.hpp"

namespace grammel {

namespace {

py::object instance_dict(py::handle self) {
    PyObject* d = PyObject_GenericGetDict(self.ptr(), nullptr);
    if (!d) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(d);
}

// A field from the instance dict; `fallback` when it is missing.
py::object own_field(py::handle self, const char* name, py::object fallback) {
    py::dict d = instance_dict(self);
    PyObject* v = PyDict_GetItemWithError(d.ptr(), py::str(name).ptr());
    if (!v && PyErr_Occurred()) throw py::error_already_set();
    return v ? py::reinterpret_borrow<py::object>(v) : fallback;
}

using tessaly::truth;

// Names that the forwarding refuses: protocol names and the pointer's own.
void refuse_own_names(py::handle attr, std::initializer_list<const char*> fields) {
    py::str name = py::reinterpret_borrow<py::str>(attr);
    bool dunder = py::len(name) > 4 && truth(name.attr("startswith")("__")) &&
                  truth(name.attr("endswith")("__"));
    bool own = false;
    for (const char* f : fields) own = own || tessaly::compare(name, py::str(f), Py_EQ);
    if (dunder || own) tessaly::raise_builtin(PyExc_AttributeError, attr);
}

py::object chain(py::handle self) { return own_field(self, "_selector", py::tuple()); }

py::str chain_repr(const char* kind, py::handle self) {
    py::list parts;
    for (py::handle item : chain(self)) parts.append(py::repr(item));
    return py::str(std::string(kind) + "(") + py::str(", ").attr("join")(parts) + py::str(")");
}

void sequence_methods(ClassBuilder& b) {
    b.method("__iter__", [](py::object self) { return py::iter(chain(self)); });
}

void item_method(ClassBuilder& b) {
    b.method("__getitem__", [](py::object self, py::object item) { return chain(self)[item]; });
}

void hash_method(ClassBuilder& b) {
    b.method("__hash__", [](py::object self) { return py::hash(py::tuple(chain(self))); });
}

// A copy holds a copy of the chain and is unbound, like a pointer that was
// never called; `unbound` names the field that the copy leaves empty.
py::object fresh_copy(py::handle self, const std::string& unbound, py::object selector) {
    py::object cls = py::type::of(self);
    py::object fresh = cls.attr("__new__")(cls);
    fresh.attr(unbound.c_str()) = py::none();
    fresh.attr("_selector") = selector;
    return fresh;
}

py::object shallow_copy(const std::string& unbound, py::object self) {
    return fresh_copy(self, unbound, module_attr("copy").attr("copy")(chain(self)));
}

// The copy is in the memo before its chain is copied, so a chain that holds
// the pointer itself gets the copy.
py::object deep_copy(const std::string& unbound, py::object self, py::object memo) {
    if (memo.is_none()) memo = py::dict();
    py::object fresh = fresh_copy(self, unbound, py::none());
    memo[py::int_(reinterpret_cast<uintptr_t>(self.ptr()))] = fresh;
    fresh.attr("_selector") = module_attr("copy").attr("deepcopy")(chain(self), memo);
    return fresh;
}

void copy_methods(ClassBuilder& b, const char* unbound) {
    std::string field = unbound;
    b.method("__copy__", [field](py::object self) { return shallow_copy(field, self); });
    b.method(
        "__deepcopy__",
        [field](py::object self, py::object memo) { return deep_copy(field, self, memo); },
        py::arg("self"), py::arg("memo") = py::none());
}

// ---- FP ----

// Switches the pointer's session back to the top document, the session
// read at that moment.
void back_to_top(py::handle self) { own_field(self, "_browser", py::none()).attr("frame")(); }

// The way back after a read or a method that went well: a switch the driver
// refuses for a dialog the frame opened (and that it closes as it refuses)
// is made once more, so the session is in the top document when the refusal
// passes on.
// Back to the top document while `failure` passes on, in at most `tries`
// switches: a refusal of the way back follows it unseen, the failure tells
// what went wrong.
[[noreturn]] void back_to_top_then_throw(py::handle self, std::exception_ptr failure,
                                         int tries = 1) {
    for (int i = 0; i < tries; ++i) {
        try {
            back_to_top(self);
            break;
        } catch (py::error_already_set&) {
        }
    }
    std::rethrow_exception(failure);
}

void back_to_top_after(py::handle self) {
    try {
        back_to_top(self);
    } catch (py::error_already_set&) {
        back_to_top_then_throw(self, std::current_exception());
    }
}

// A shadow pointer on the path names an element inside the frames entered
// before it: the walk searches it there, as the list of its path, and its
// own call, which searches the document the session is in, is never made.
py::object search_form(py::handle item) {
    if (!py::isinstance(item, module_attr("SP"))) return py::reinterpret_borrow<py::object>(item);
    return module_attr("ShadowPath")(chain(item));
}

// The chain as binding resolves it: a shadow pointer on it keeps its place
// and has its own path resolved, and refused when empty, as its call would.
py::object resolve_path(py::handle items, py::handle browser) {
    py::object shadow_pointer = module_attr("SP");
    py::list out;
    for (py::handle item : items) {
        if (!py::isinstance(item, shadow_pointer)) {
            out.append(resolve(item, browser));
            continue;
        }
        py::object resolved = resolve(chain(item), browser);
        item.attr("_selector") = resolved;
        if (py::len(resolved) == 0) raise_error("SelectorError", resolved);
        out.append(item);
    }
    return out;
}

// The walk to the target and the read of `attr` from it. A failure on the
// way (a part not found, a chain of frames only, a missing attribute) brings
// the session back to the top document before it passes on, so that the
// steps after a failed read act in the document they name. The search waits
// as the command that bound the pointer waits.
py::object read_inside_frames(py::handle self, py::handle browser, py::handle attr) {
    py::object wait = own_field(self, "_wait_timeout", py::none());
    py::object search = browser.attr("get_element");
    py::object items = chain(self);
    try {
        py::object target;
        for (py::handle item : items) {
            py::object part = search_form(item);
            py::object element = wait.is_none() ? search(part) : search(part, py::arg("wait_timeout") = wait);
            py::object tag = element.attr("tag_name").attr("lower")();
            if (tessaly::compare(tag, py::str("frame"), Py_EQ) ||
                tessaly::compare(tag, py::str("iframe"), Py_EQ)) {
                browser.attr("frame")(element);
                continue;
            }
            target = element;
            break;
        }
        if (!target || !truth(target)) raise_error("SelectorError", items);
        return target.attr(attr);
    } catch (py::error_already_set&) {
        back_to_top_then_throw(self, std::current_exception());
    }
}

py::object fp_forward(py::object self, py::object attr) {
    refuse_own_names(attr, {"_browser", "_selector", "_binding", "_wait_timeout"});
    py::object browser = own_field(self, "_browser", py::none());
    if (!truth(browser)) raise_error("Failed", "FramePointer не инициализирован!");
    py::object value = read_inside_frames(self, browser, attr);
    py::object callable_abc = py::module_::import("collections.abc").attr("Callable");
    if (!py::isinstance(value, callable_abc)) {
        back_to_top_after(self);
        return value;
    }
    // A method runs inside the frames; the session returns to the top
    // document once it has been called, whether it returned or raised. The
    // pointer and the method are held where the collector sees them.
    py::cpp_function inside(
        entering([](py::handle held, py::args args, py::kwargs kwargs) -> py::object {
            py::handle pointer = PyTuple_GET_ITEM(held.ptr(), 0);
            py::handle method = PyTuple_GET_ITEM(held.ptr(), 1);
            py::object result;
            try {
                result = method(*args, **kwargs);
            } catch (py::error_already_set&) {
                // What the method raised is the error, whatever the way back
                // meets (a dialog the method opened refuses the first switch).
                back_to_top_then_throw(pointer, std::current_exception(), 2);
            }
            back_to_top_after(pointer);
            return result;
        }));
    return tessaly::bind_held(inside, py::make_tuple(self, value));
}

void init_fp(py::object self, py::args select) {
    self.attr("_browser") = py::none();
    self.attr("_selector") = py::tuple(select);
}

// The scroll made while the pointer is bound is marked by `_binding`: the
// session leaves it to the action that follows, which walks the path and
// brings it into view as it goes. That action waits for the path with its
// own wait, which a command that holds the pointer passes (as it does to a
// shadow pointer): the reads forwarded to the element wait with it.
void fp_call(py::object self, py::object browser, py::object wait_timeout) {
    py::object resolved = resolve_path(chain(self), browser);
    self.attr("_selector") = resolved;
    self.attr("_browser") = browser;
    py::dict fields = instance_dict(self);
    fields["_wait_timeout"] = wait_timeout;
    fields["_binding"] = py::bool_(true);
    try {
        browser.attr("scroll")(self);
    } catch (py::error_already_set&) {
        auto failure = std::current_exception();
        if (PyDict_DelItemString(fields.ptr(), "_binding") != 0) PyErr_Clear();
        std::rethrow_exception(failure);
    }
    if (PyDict_DelItemString(fields.ptr(), "_binding") != 0) throw py::error_already_set();
}

void bind_frame_pointer(ModuleInit& init, py::handle base) {
    ClassBuilder b(init.module, "FP");
    b.base(base).meta(py::type::of(base));
    b.init(&init_fp, py::arg("self"));
    b.method("__call__", &fp_call, py::arg("self"), py::arg("browser"),
             py::arg("wait_timeout") = py::none());
    sequence_methods(b);
    b.method("__len__", [](py::object self) { return 2 * py::len(chain(self)) + 1; });
    item_method(b);
    b.method("__getattr__", &fp_forward);
    hash_method(b);
    b.method("__repr__", [](py::object self) { return chain_repr("FP", self); });
    copy_methods(b, "_browser");
    init.bind("FP", b.build());
}

// ---- SP ----

py::object sp_forward(py::object self, py::object attr) {
    refuse_own_names(attr, {"_element", "_selector"});
    py::object element = own_field(self, "_element", py::none());
    if (!truth(element)) raise_error("Failed", "ShadowPointer не инициализирован!");
    return element.attr(attr);
}

void init_sp(py::object self, py::args select) {
    self.attr("_element") = py::none();
    self.attr("_selector") = py::tuple(select);
}

// A command that holds the pointer passes its own wait: the element at the
// end of the path is waited for as the command waits for any selector.
// Without one the session's default wait applies. The chain goes to the
// search as a ShadowPath, a list the session searches after a host only
// inside its shadow root and after any other element among its descendants,
// where a plain list would be a composite, which looks among a host's light
// children first.
void sp_call(py::object self, py::object browser, py::object wait_timeout) {
    py::object resolved = resolve(chain(self), browser);
    self.attr("_selector") = resolved;
    if (py::len(resolved) == 0) raise_error("SelectorError", resolved);
    py::object path = module_attr("ShadowPath")(resolved);
    py::object search = browser.attr("get_element");
    self.attr("_element") = wait_timeout.is_none()
                                ? search(path)
                                : search(path, py::arg("wait_timeout") = wait_timeout);
}

// The list of a shadow pointer's chain as the session is given it: nothing
// of its own but its type.
void bind_shadow_path(ModuleInit& init) {
    ClassBuilder b(init.module, "ShadowPath");
    b.base(py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyList_Type)));
    b.value("__slots__", py::tuple());
    init.bind("ShadowPath", b.build());
}

void bind_shadow_pointer(ModuleInit& init, py::handle base) {
    ClassBuilder b(init.module, "SP");
    b.base(base).meta(py::type::of(base));
    b.init(&init_sp, py::arg("self"));
    b.method("get_element", [](py::object self) { return own_field(self, "_element", py::none()); });
    b.method("__call__", &sp_call, py::arg("self"), py::arg("browser"),
             py::arg("wait_timeout") = py::none());
    sequence_methods(b);
    b.method("__len__", [](py::object self) { return py::len(chain(self)) + 2; });
    item_method(b);
    b.method("__getattr__", &sp_forward);
    hash_method(b);
    b.method("__repr__", [](py::object self) { return chain_repr("SP", self); });
    copy_methods(b, "_element");
    init.bind("SP", b.build());
}

}  // namespace

void bind_pointers(ModuleInit& init) {
    py::object base = module_attr("BaseWebElement");
    bind_frame_pointer(init, base);
    bind_shadow_path(init);
    bind_shadow_pointer(init, base);
}

}  // namespace grammel
