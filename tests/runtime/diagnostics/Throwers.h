#pragma once

// Helpers the trace tests raise through. None is inlined and each has work after its call, so
// every one keeps its own frame whatever the optimisation.

#include <functional>

using Inner = std::function<void()>;

inline void KeepFrame()
{
    asm volatile("" ::: "memory");
}

// Free functions with the maker's prefixes.
void kx_Call(const Inner &inner);
void p_Call(const Inner &inner);
// A plain free function in a plain source.
void PlainCall(const Inner &inner);
// A plain routine in a source whose name begins with "KX" (KXsample.cpp).
void SampleCall(const Inner &inner);
// Through a method of a class declared in its own source (OwnMethods.cpp).
void OwnMethodsCall(const Inner &inner);
// A routine qualified by its unit's name.
namespace Throwers {
void QualifiedCall(const Inner &inner);
}
// A routine qualified by the part after the first dot of its unit's name (Dotted.extra.cpp).
namespace extra {
void DottedCall(const Inner &inner);
}

// Calls inner through routines inlined from a header; InlinedCallLine is the line of that call.
void InlinedCall(const Inner &inner);
extern int InlinedCallLine;

// Raises an Exception; ThrowLine is the line of the raise.
[[noreturn]] void ThrowHere();
extern int ThrowLine;

// depth nested calls, then inner.
void Nest(int depth, const Inner &inner);

// inner, called by Qt's signal delivery inside its library (inner must not throw).
void CallFromQt(const Inner &inner);
