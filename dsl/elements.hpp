// The element commands: the kit they share (element_command.cpp) and the
// behaviour each file adds to the classes declared in the catalogue.
#pragma once
#include <functional>

#include "dsl.hpp"

namespace dsl {

// Adds a command's own methods to its class before the class is built.
using Behaviour = void (*)(ClassBuilder& b, const Globals& g);

// A class derived from WebDSL alone, with its constructor and behaviour.
py::object element_command(ModuleInit& init, const Globals& g, const char* name,
                           std::vector<Param> params, Behaviour behaviour, Extras extras = {});

// ---- the frame's kit (element_command.cpp) ----

// timeout(): the stored `_wait_timeout` unchanged.
void add_stored_wait(ClassBuilder& b, const Globals& g);
// get_data(): the stored `_data`.
void add_kept_data(ClassBuilder& b, const Globals& g);
// The weight: weigh_selector(self.<attr>, w, self.timeout()), as a length.
py::object selector_weight(const Globals& g, py::handle self, const char* attr, int w);
void add_selector_weight(ClassBuilder& b, const Globals& g, const char* attr, int w);
// The printable forms of the items, joined by `sep`.
py::str joined_forms(py::handle items, const char* sep);
// "<name>(<inner>)"
py::str call_form(const char* name, py::handle inner);
// map_selector(selectors, each): `each` runs once per selector, in order.
py::object each_selector(const Globals& g, py::handle selectors,
                         std::function<py::object(py::object)> each);

// ---- behaviour of the commands, one file per concern ----
void click_behaviour(ClassBuilder& b, const Globals& g);  // mouse_commands.cpp
void double_click_behaviour(ClassBuilder& b, const Globals& g);
void mouse_menu_behaviour(ClassBuilder& b, const Globals& g);
void hover_behaviour(ClassBuilder& b, const Globals& g);
void data_behaviour(ClassBuilder& b, const Globals& g);  // input_commands.cpp
void data_attr_behaviour(ClassBuilder& b, const Globals& g);
void key_behaviour(ClassBuilder& b, const Globals& g);
void clear_behaviour(ClassBuilder& b, const Globals& g);
void dnd_behaviour(ClassBuilder& b, const Globals& g);  // drag_upload.cpp
void offset_dnd_behaviour(ClassBuilder& b, const Globals& g);
void upload_behaviour(ClassBuilder& b, const Globals& g);
void scroll_behaviour(ClassBuilder& b, const Globals& g);  // scroll_frame.cpp
void frame_behaviour(ClassBuilder& b, const Globals& g);
void pos_x_behaviour(ClassBuilder& b, const Globals& g);  // geometry_getters.cpp
void pos_y_behaviour(ClassBuilder& b, const Globals& g);
void height_behaviour(ClassBuilder& b, const Globals& g);
void width_behaviour(ClassBuilder& b, const Globals& g);
void count_behaviour(ClassBuilder& b, const Globals& g);  // counts.cpp
void one_behaviour(ClassBuilder& b, const Globals& g);
void not_behaviour(ClassBuilder& b, const Globals& g);  // absence.cpp

}  // namespace dsl
