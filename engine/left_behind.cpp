// The threads a stopped run leaves behind: a worker it gives up, a step of
// its end it stops waiting for. One that spins in its own Python code (a
// busy loop, a poll without a pause) keeps winning the interpreter from the
// main thread, whose end work then crawls: such a thread is stopped inside
// its own code, by an exception raised there, and from the stop on the
// interpreter changes hands often, so that the main thread's turns come
// quickly however many threads still run.
#include "engine.hpp"

namespace engine {

namespace {

// How often the threads take turns once the run is stopping: often enough
// that the main thread waits little for each of its turns.
constexpr double kStoppingSwitch = 0.0001;

}  // namespace

void bind_given_up(ModuleInit& init, const Globals& g) {
    ClassBuilder b(init.module, "_GivenUp");
    b.base(PyExc_BaseException);
    b.doc("Raised inside a thread that a stopped run has left behind, to end its own code.");
    init.bind("_GivenUp", b.build());
}

void end_own_code(const Globals& g, py::handle thread) {
    auto ignored = caught([&] {
        if (!truth(thread.attr("is_alive")())) return;
        py::object ident = thread.attr("ident");
        if (ident.is_none()) return;
        unsigned long id = ident.cast<unsigned long>();
        PyThreadState_SetAsyncExc(id, g["_GivenUp"].ptr());
    });
}

py::object hand_over_often(const Globals& g) {
    py::object sys = g["sys"];
    py::object before = sys.attr("getswitchinterval")();
    if (py::float_(before).cast<double>() > kStoppingSwitch)
        sys.attr("setswitchinterval")(kStoppingSwitch);
    return before;
}

}  // namespace engine
