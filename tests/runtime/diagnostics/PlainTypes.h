#pragma once

#include "tests/runtime/diagnostics/OwnTypes.h"

// A class with neither an "fv" field nor a "p_" method of its own (what it inherits does not count).
class TPlainType : public TOwnFields {
public:
    void Call(const Inner &inner);

private:
    int calls = 0;
};
