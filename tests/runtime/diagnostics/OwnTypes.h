#pragma once

#include "tests/runtime/diagnostics/Throwers.h"

// A class of the maker's kind by its field.
class TOwnFields {
public:
    void Call(const Inner &inner);

private:
    int fvCalls = 0;
};
