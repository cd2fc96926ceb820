// The element commands: what each is made of, and the kit they share
// (element_command.cpp).
#pragma once
#include <functional>

#include "dsl.hpp"

namespace dsl {

// A printable form of a command object.
using Shown = std::function<py::object(py::handle self)>;

// An element command class: derived from WebDSL alone, its constructor, then
// its members in the order of these fields.
struct ElementCommand {
    const char* name;
    std::vector<Param> params;
    Call call;
    // timeout(): the stored `_wait_timeout`; without it the configured default.
    bool own_wait = true;
    // get_data(): the stored `_data`.
    bool keeps_data = false;
    // Methods of the command's own (a debug_data or __len__ that is no table).
    std::vector<std::pair<const char*, Getter>> methods = {};
    // debug_data(): these labelled attributes.
    Labels debug = {};
    // __len__: weigh_selector(self.<weighed>, weight, self.timeout()) when
    // above 0; else the command default.
    int weight = 0;
    const char* weighed = "_selector";
    Shown repr = {};
    Extras extras = {};
};

py::object element_command(ModuleInit& init, const Globals& g, const ElementCommand& command);

// The printable forms of the items, joined by `sep`.
py::str joined_forms(py::handle items, const char* sep);
// "<name>(<repr of self.<attr>>, ...)"
Shown args_shown(const char* name, std::vector<const char*> attrs);
// "<name>(<selector>,<selector>...)" of the selectors in `_selector`; with
// `bare_when_none` only the name when there are none.
Shown selectors_shown(const char* name, bool bare_when_none);
// map_selector(selectors, each): `each` runs once per selector, in order,
// given the command and the browser as `held` (a tuple the collector sees).
using EachSelector = py::object (*)(py::tuple held, py::object selector);
py::object each_selector(const Globals& g, py::handle selectors, EachSelector each,
                         py::handle self, py::handle browser);

}  // namespace dsl
