// The reporter thread: the one consumer of the report queue. Every event is
// handed to every reporter of the run, one call at a time, in queue order;
// the end marker (None, None) closes the reporters and ends the thread.
#include "engine.hpp"

namespace engine {

namespace {

// A reporter that cannot be made, whatever it raised (sys.exit() too), is
// an error of the run's configuration that names it.
py::object make_reporter(const Globals& g, py::handle cls) {
    py::object made;
    auto failure = caught_from_extension(g, [&] { made = cls(); }, true);
    if (!failure) return made;
    tessaly::raise_instance(g["ParameterError"],
                            format("Не удалось создать отчёт %s: %s",
                                   py::make_tuple(cls.attr("__name__"),
                                                  with_class(failure->value()))));
}

void reports_init(const Globals& g, py::object self) {
    g["threading"].attr("Thread").attr("__init__")(self);
    self.attr("daemon") = py::bool_(true);
    self.attr("name") = py::str("reporter");
    py::object classes = g["BaseReport"].attr("get_reports")(g["CONFIG"].attr("REPORTS"));
    py::list reports;
    for (py::handle cls : classes) reports.append(make_reporter(g, cls));
    self.attr("_reports") = py::tuple(reports);
    self.attr("_in_call") = py::none();
}

// While a reporter's method runs, the thread names the call (reporter,
// method, since): the run entry tells of one that does not return.
void enter_call(py::handle self, py::handle reporter, py::handle method) {
    self.attr("_in_call") = py::make_tuple(reporter, method, tessaly::monotonic());
}

void leave_call(py::handle self) { self.attr("_in_call") = py::none(); }

// One event to one reporter: a failure, whatever the reporter raised
// (SystemExit and KeyboardInterrupt too), is printed and delivery goes on;
// an HTTPError of the WebDriver's HTTP layer is passed over without a word.
void deliver(const Globals& g, py::handle self, py::handle reporter, py::handle event,
             py::handle record) {
    enter_call(self, reporter, event);
    auto failure = caught_from_extension(g, [&] {
        PyObject* method = PyObject_GetAttr(reporter.ptr(), event.ptr());
        if (!method) throw py::error_already_set();
        py::reinterpret_steal<py::object>(method)(record);
    }, false);
    leave_call(self);
    if (!failure || failure->matches(g["HTTPError"])) return;
    write_error(g, tessaly::format_exc(*failure));
}

// Every reporter is closed, also when one before it fails to close: a
// reporter's buffered output is not lost to its neighbour's fault.
void close_reporters(const Globals& g, py::handle self, py::handle reports) {
    for (py::handle reporter : reports) {
        enter_call(self, reporter, py::str("close"));
        close_extension(g, reporter, "отчёта", false);
        leave_call(self);
    }
}

void reports_run(const Globals& g, py::object self) {
    py::object reports = self.attr("_reports");
    while (true) {
        py::object item = g["_REPORT_QUEUE"].attr("get")();
        py::tuple pair = tessaly::builtin("tuple")(item);
        if (pair.size() != 2)
            tessaly::raise_builtin(PyExc_ValueError,
                                   format("expected a pair (event, record), got %r",
                                          py::make_tuple(item)));
        py::object event = pair[0], record = pair[1];
        if (event.is_none() && record.is_none()) {
            close_reporters(g, self, reports);
            return;
        }
        for (py::handle reporter : reports) deliver(g, self, reporter, event, record);
    }
}

void reports_stop(const Globals& g, py::object self) {
    g["_REPORT_QUEUE"].attr("put")(py::make_tuple(py::none(), py::none()));
}

}  // namespace

void tell_stuck_reporter(const Globals& g, py::handle report, py::object& told) {
    auto ignored = caught([&] {
        py::object call = tessaly::attr_or(report, "_in_call", py::none());
        if (!py::isinstance<py::tuple>(call) || py::len(call) != 3 || call.is(told)) return;
        py::tuple named = py::reinterpret_borrow<py::tuple>(call);
        if (tessaly::monotonic() - py::float_(named[2]).cast<double>() < kReporterWait) return;
        told = call;
        note_on_stderr(g, format("отчёт %s не вернулся из %s() за %s с; отчёты после него ждут",
                       py::make_tuple(py::type::handle_of(named[0]).attr("__name__"), named[1],
                                      py::int_(static_cast<int>(kReporterWait)))));
    });
}

void bind_reports_thread(ModuleInit& init, const Globals& g) {
    ClassBuilder b(init.module, "ReportsThread");
    b.base(g["threading"].attr("Thread"));
    b.doc("The reporter thread: hands every report event to every reporter of the run.");
    b.init([g](py::object self) { reports_init(g, self); });
    b.method("run", [g](py::object self) { reports_run(g, self); });
    b.method("stop", [g](py::object self) { reports_stop(g, self); });
    init.bind("ReportsThread", b.build());
}

}  // namespace engine
