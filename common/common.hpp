// Everything a module's C++ files usually need.
#pragma once
#include "classes.hpp"
#include "iterator.hpp"
#include "module.hpp"
#include "pytime.hpp"
#include "raise.hpp"
#include "recursion.hpp"
