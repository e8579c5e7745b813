#include "tests/runtime/diagnostics/Throwers.h"

// A class of the maker's kind by its method, declared in the source itself.
class TOwnMethods {
public:
    void Call(const Inner &inner);
    void p_Count();

private:
    int calls = 0;
};

__attribute__((noinline)) void TOwnMethods::p_Count()
{
    ++calls;
    KeepFrame();
}

__attribute__((noinline)) void TOwnMethods::Call(const Inner &inner)
{
    p_Count();
    inner();
    KeepFrame();
}

void OwnMethodsCall(const Inner &inner)
{
    TOwnMethods().Call(inner);
}
