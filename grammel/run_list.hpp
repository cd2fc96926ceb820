// The run list of a run and the runnable copies of a test: operations that
// the test model's class makers add to the metaclass and to TEST.
#pragma once
#include "common.hpp"

namespace grammel {

// Tessaly.list_test: the registered tests a run takes, in start order.
void add_run_list(ClassBuilder& meta);
// TEST.is_id, TEST.is_tags: whether a test answers an identifier or tag request.
void add_test_selection(ClassBuilder& test);
// TEST.unboxing: one runnable copy per browser and parameter set.
void add_unboxing(ClassBuilder& test);

}  // namespace grammel
