#pragma once

// Two levels of routines inlined from a header into the procedure that calls them.

#include "tests/runtime/diagnostics/Throwers.h"

__attribute__((always_inline)) inline void InnerInline(const Inner &inner)
{
    inner();
    KeepFrame();
}

__attribute__((always_inline)) inline void OuterInline(const Inner &inner)
{
    InnerInline(inner);
    KeepFrame();
}
