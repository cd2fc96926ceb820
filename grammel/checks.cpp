// ASSERT and FATAL: checks that raise Failed, respectively FatalError, with
// their message when their expression does not hold. The two are twins; each
// takes over the condition of the other kind when given one.
#include <string>

#include "language_helpers.hpp"

namespace grammel {

namespace {

struct CheckKind {
    const char* name;    // class name and printable word
    const char* error;   // class of `errors` every failure raises
    const char* other;   // the twin whose condition it takes over
};

constexpr CheckKind kFatal{"FATAL", "FatalError", "ASSERT"};
constexpr CheckKind kAssert{"ASSERT", "Failed", "FATAL"};

[[noreturn]] void fail(const CheckKind& kind, py::handle arg) {
    raise_error(kind.error, arg);
}

void run(const CheckKind& kind, py::object self, py::object browser) {
    self.attr("_message") = resolve(self.attr("_message"), browser);
    py::object data = self.attr("_data");
    if (!present(data)) fail(kind, self.attr("_message"));
    if (PyUnicode_Check(data.ptr())) {
        self.attr("_message") = data;
        fail(kind, data);
    }
    py::object value;
    auto failed = [&](py::error_already_set& e) {
        if (!tessaly::truth(self.attr("_message"))) self.attr("_message") = tessaly::error_message(e.value());
        raise_with_context(kind.error, self.attr("_message"), e);
    };
    try {
        value = resolve(data, browser);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        if (!tessaly::is_dialog_refusal(e.value())) failed(e);
        // A dialog the page opened while the value was read is told as a
        // page read that meets one tells it.
        try {
            tessaly::raise_dialog_refusal(module_attr("FatalError"), e);
        } catch (py::error_already_set& told) {
            failed(told);
        }
    }
    if (!tessaly::truth(value)) fail(kind, value);
}

py::object check_message(py::object self) {
    py::object data = self.attr("_data");
    if (is_instance_of(data, "WebDSL")) return data.attr("message")();
    py::list out;
    py::object message = self.attr("_message");
    if (present(message)) out.append(message);
    return out;
}

py::object check_warning_data(py::object self) {
    py::object data = self.attr("_data");
    if (is_instance_of(data, "WebDSL")) return data.attr("warning_data")();
    return py::list();
}

py::object check_debug_data(py::object self) {
    py::object data = self.attr("_data");
    if (is_instance_of(data, "WebDSL")) return data.attr("debug_data")();
    py::list pairs;
    pairs.append(pair("Выражение", data));
    pairs.append(pair("Сообщение", self.attr("_message")));
    return pairs;
}

// The wait the check is made with: its expression's or command's own (a
// comparison waits as long as its longest-waiting operand), else the
// configured one.
py::object check_timeout(py::object self) {
    py::object data = self.attr("_data");
    if (is_instance_of(data, "Expression") || is_instance_of(data, "BaseDsl")) {
        py::object own = data.attr("timeout")();
        if (tessaly::truth(own)) return own;
    }
    return config_item("WAIT_TIMEOUT");
}

Py_ssize_t check_len(py::object self) {
    py::object data = self.attr("_data");
    if (is_instance_of(data, "Lazy")) return clamp_weight(py::int_(py::len(data)));
    return 0;
}

// FATAL(expression, message) / ASSERT(...): a check made of its twin takes
// over the twin's expression and message. The twin's class may not exist yet
// while the first of them is being defined; nothing can be an instance of it
// then.
void init_check(const CheckKind& k, py::object self, py::object expression, py::object message) {
    if (is_instance_of(expression, k.other)) {
        self.attr("_data") = expression.attr("get_data")();
        self.attr("_message") = present(message) ? message : expression.attr("message")();
    } else {
        self.attr("_data") = expression;
        self.attr("_message") = message;
    }
}

py::str check_repr(const std::string& word, py::object self) {
    py::object data = self.attr("_data");
    if (!present(data)) return py::str(word);
    return call_form(word.c_str(), self, {"_data"});
}

void bind_check(tessaly::ModuleInit& init, py::handle web, const CheckKind& kind) {
    ClassBuilder b(init.module, kind.name);
    b.base(web);
    const CheckKind* k = &kind;
    b.init(
        [k](py::object self, py::object expr, py::object msg) { init_check(*k, self, expr, msg); },
        py::arg("self"), py::arg("expression") = py::none(), py::arg("message") = py::str(""));
    b.method("__call__", [k](py::object self, py::object browser) { run(*k, self, browser); },
             py::arg("self"), py::arg("browser"));
    b.method("get_data", [](py::object self) { return self.attr("_data"); }, py::arg("self"));
    b.method("message", &check_message, py::arg("self"));
    b.method("warning_data", &check_warning_data, py::arg("self"));
    b.method("debug_data", &check_debug_data, py::arg("self"));
    b.method("timeout", &check_timeout, py::arg("self"));
    b.method("__len__", &check_len, py::arg("self"));
    std::string word = kind.name;
    b.method("__repr__", [word](py::object self) { return check_repr(word, self); },
             py::arg("self"));
    init.bind(kind.name, b.build());
}

}  // namespace

void bind_checks(tessaly::ModuleInit& init) {
    py::object web = module_attr("WebDSL");
    bind_check(init, web, kFatal);
    bind_check(init, web, kAssert);
}

}  // namespace grammel
