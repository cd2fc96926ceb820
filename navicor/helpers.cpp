// Small helpers the concern files share.
#include "navicor.hpp"

namespace navicor {

py::object newest_version(const Globals& g, py::handle versions) {
    py::list candidates;
    py::object version = g["Version"];
    // Wrapped so that max compares versions: as text, "9.0" would beat "10.0". An empty list makes
    // max raise, so callers check first.
    for (py::handle v : versions) candidates.append(version(v));
    py::object best = tessaly::builtin("max")(candidates);
    return py::str(best);
}

void missing_hook(const Globals& g, py::handle self, const char* hook) {
    py::object name = self.attr("browser_name");
    // The hook name is joined in before the % step, so it must hold no percent sign.
    py::str message = py::str("Метод ") + py::str(hook) +
                      py::str(" в расширении броузера %s не определён!");
    tessaly::raise_instance(g["BrowserError"], tessaly::percent(message, py::make_tuple(name)));
}

bool is_file(const Globals& g, py::handle path) {
    return tessaly::truth(g["os"].attr("path").attr("isfile")(path));
}

}  // namespace navicor
