// Everything a module's C++ files usually need.
#pragma once
#include "address.hpp"
#include "awaitable.hpp"
#include "classes.hpp"
#include "generator.hpp"
#include "globals.hpp"
#include "iterator.hpp"
#include "module.hpp"
#include "pyops.hpp"
#include "pytime.hpp"
#include "raise.hpp"
#include "recursion.hpp"
#include "registry.hpp"
