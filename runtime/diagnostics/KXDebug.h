#pragma once

// Module KXDebug: stack traces of the program's exceptions.
//
// At start-up the module installs three hooks into Exception: every exception made afterwards
// records the return addresses of its stack (nothing more, so raising stays cheap); names, source
// files and lines come from the program's own debug information only when a trace text or its
// items are asked for. The text marks the frames of the maker's own code with "->".

#include <QString>

#include <cstdint>
#include <vector>

class Exception;

// The largest number of frames recorded per exception (the innermost are kept).
extern int MaxStackItems;

// One frame of a trace, all texts.
struct TStackTraceItem {
    QString _ProcedureName;
    QString _Addr;
    QString _UnitName;
    QString _LineNumber;
    QString _SourceName;
    QString _ModuleName;
    QString _StartProcOffsetStr;
    QString _OffsetStr;
};
using TStackTraceItems = std::vector<TStackTraceItem>;

// The raw stack of one exception: return addresses, innermost first.
class TStackInfoList {
public:
    explicit TStackInfoList(std::vector<std::uintptr_t> frames) : fFrames(std::move(frames)) {}

    int Count() const { return static_cast<int>(fFrames.size()); }
    std::uintptr_t CallerAddr(int index) const { return fFrames[static_cast<std::size_t>(index)]; }

    // One item per recorded frame; stops at the first frame whose module cannot be read. Never
    // throws.
    TStackTraceItems GetStackTraceItems(bool IncludeModuleName, bool IncludeAddressOffset,
                                        bool IncludeStartProcLineOffset, bool IncludeVAddress) const;

private:
    std::vector<std::uintptr_t> fFrames;
};

// The location of one return address. A frame without debug information has an empty procedure
// name, line "0" and the module-relative offset. Never throws.
TStackTraceItem GetLocationInfoItem(std::uintptr_t address, bool IncludeModuleName, bool IncludeAddressOffset,
                                    bool IncludeStartProcLineOffset, bool IncludeVAddress);

// What the own-code test asks of the program's types: whether a class or structure declared in a
// source file (or in the header of the same stem) declares itself a field beginning with "fv" or a
// method beginning with "p_". Answers are kept per source name for the life of the process.
class TRttiContext {
public:
    bool DeclaresOwnMembers(const QString &sourceName);
};

// True for a frame of the maker's own code, by the naming rules in this order: procedure
// beginning with "kx_", procedure beginning with "p_", source beginning with "kx" (all compared in
// lower case), or a type of that source declaring an "fv" field or a "p_" method.
bool IsOwnCodeFrame(const QString &sourceName, const QString &procedureName, TRttiContext &context);

// The hooks. CaptureExceptionStack ignores the exception it is given.
void *CaptureExceptionStack(const Exception &exception);
QString FormatExceptionStack(const void *stackInfo);
void FreeExceptionStack(void *stackInfo);

// Module start-up: opens the session on the program's debug information, sets MaxStackItems to
// 1000 and installs the hooks.
void KXDebugInitialize();

namespace kxdebug_detail {
// Closes the session and forgets everything looked up, so that the next lookup starts cold.
void ResetLookupSession();
} // namespace kxdebug_detail
