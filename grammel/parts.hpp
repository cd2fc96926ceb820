// The binders of the module's parts. module.cpp calls them in the order in
// which the module's names come into existence; each one binds the names of
// its own file and nothing else, so a new part of the module is a new file
// plus one call in module.cpp.
#pragma once
#include "common.hpp"

namespace grammel {

using tessaly::ModuleInit;

// ---- source position: position.cpp ----
void bind_source_position(ModuleInit& init);  // _source_position (for tests)

// ---- top level: selectors.cpp, resolver.cpp ----
void bind_tokenizer(ModuleInit& init);        // tokenizer
void bind_apply(ModuleInit& init);            // apply
void bind_selector_helpers(ModuleInit& init); // weigh_selector, map_selector
void bind_scop_selector(ModuleInit& init);    // scop_selector

// ---- data scopes: scope.cpp ----
void bind_scope(ModuleInit& init);            // SCOPE

// ---- deferred reads and unset values: deferred.cpp ----
void bind_deferred(ModuleInit& init);         // LazyArg, Nothing

// ---- element pointers (frame and shadow paths): element_pointers.cpp ----
void bind_pointers(ModuleInit& init);         // FP, SP

// ---- test model: test.cpp (with tessaly_meta.cpp, body.cpp, test_settings.cpp,
//      status.cpp), script.cpp, step.cpp ----
void bind_pre_loader(ModuleInit& init);    // _pre_loader
void bind_tag_process(ModuleInit& init);   // tag_process
void bind_tests(ModuleInit& init);         // Tessaly, ScriptIterator, TEST
void bind_scripts(ModuleInit& init);       // MetaScript, SCRIPT
void bind_steps(ModuleInit& init);         // MetaStep, STEP

// ---- lazy values and expressions: lazy.cpp, expression.cpp, scope_reference.cpp ----
void bind_lazy(ModuleInit& init);             // Lazy
void bind_expression(ModuleInit& init);       // Expression
void bind_scope_reference(ModuleInit& init);    // NP

// ---- statements: commands.cpp, variables.cpp, flow.cpp, stops.cpp, checks.cpp,
// messages.cpp ----
void bind_commands(ModuleInit& init);         // BaseDsl, WebDSL
void bind_variables(ModuleInit& init);        // ARG
void bind_flow(ModuleInit& init);             // LOOP, WHILE, IF
void bind_stops(ModuleInit& init);            // STOP_TEST, SKIP_TEST, SKIP_STEP
void bind_checks(ModuleInit& init);           // FATAL, ASSERT
void bind_messages(ModuleInit& init);         // WARNING, PAUSE, PRINT

}  // namespace grammel
