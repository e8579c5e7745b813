// The debug-information reader's functions, its library loaded on the first call
// (platform/system/LazyLibrary.h): start-up installs the trace hooks only, so a run that never
// formats a trace never loads it. Without the library no session opens (dwfl_begin gives
// nullptr) and traces keep their raw addresses, which the callers already handle.

#include "platform/system/LazyLibrary.h"

#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>

namespace {
// Defines the libdw and libdwfl functions that KXDebug.cpp calls, under their own names and with C
// linkage, so that code is written as if it were linked to the library directly. Each definition
// looks up its namesake on its first call, keeps the pointer in a static local and passes its
// arguments on unchanged. Without a pointer it returns a failure value, or does nothing if it has
// no result, so callers need no separate test for the library. Control enters through dwfl_begin:
// when that gives null, LookupSession::open returns null and the lookups stop there.
constexpr const char *kLibrary = "libdw.so.1";

} // namespace

// The stand-in for NAME: the library's function called with ARGS, or FAILED without it.
#define KVOR_DW_FUNCTION(result, name, params, args, failed)                                             \
    result name params                                                                                   \
    {                                                                                                    \
        static auto *const f = lazylib::function<decltype(name)>(kLibrary, #name);                      \
        return f ? f args : failed;                                                                      \
    }

extern "C" {

// The last macro argument has to be a value the callers already read as failure, so it differs by
// function. Calls where 0 means success give -1: for dwarf_get_units this ends the loop in
// indexUnits, and for dwarf_child it makes anyChild return false. dwarf_haspc may also give -1,
// because its callers compare with 1, but dwarf_hasattr is tested as a plain truth value and must
// give 0. A parameter list that differs from the header's does not compile, since C linkage allows
// no overloads.
KVOR_DW_FUNCTION(Dwfl *, dwfl_begin, (const Dwfl_Callbacks *callbacks), (callbacks), nullptr)
KVOR_DW_FUNCTION(int, dwfl_linux_proc_report, (Dwfl * dwfl, pid_t pid), (dwfl, pid), -1)
KVOR_DW_FUNCTION(int, dwfl_linux_proc_find_elf,
                 (Dwfl_Module * mod, void **userdata, const char *moduleName, Dwarf_Addr base, char **fileName,
                  Elf **elf),
                 (mod, userdata, moduleName, base, fileName, elf), -1)
KVOR_DW_FUNCTION(int, dwfl_report_end,
                 (Dwfl * dwfl, int (*removed)(Dwfl_Module *, void *, const char *, Dwarf_Addr, void *), void *arg),
                 (dwfl, removed, arg), -1)
KVOR_DW_FUNCTION(Dwfl_Module *, dwfl_addrmodule, (Dwfl * dwfl, Dwarf_Addr address), (dwfl, address), nullptr)
KVOR_DW_FUNCTION(ptrdiff_t, dwfl_getmodules,
                 (Dwfl * dwfl, int (*callback)(Dwfl_Module *, void **, const char *, Dwarf_Addr, void *),
                  void *arg, ptrdiff_t offset),
                 (dwfl, callback, arg, offset), -1)
KVOR_DW_FUNCTION(const char *, dwfl_lineinfo,
                 (Dwfl_Line * line, Dwarf_Addr *addr, int *linep, int *colp, Dwarf_Word *mtime, Dwarf_Word *length),
                 (line, addr, linep, colp, mtime, length), nullptr)
KVOR_DW_FUNCTION(Dwarf_Die *, dwfl_module_addrdie, (Dwfl_Module * mod, Dwarf_Addr addr, Dwarf_Addr *bias),
                 (mod, addr, bias), nullptr)
KVOR_DW_FUNCTION(const char *, dwfl_module_addrinfo,
                 (Dwfl_Module * mod, GElf_Addr address, GElf_Off *offset, GElf_Sym *sym, GElf_Word *shndxp,
                  Elf **elfp, Dwarf_Addr *bias),
                 (mod, address, offset, sym, shndxp, elfp, bias), nullptr)
KVOR_DW_FUNCTION(int, dwfl_module_build_id, (Dwfl_Module * mod, const unsigned char **bits, GElf_Addr *vaddr),
                 (mod, bits, vaddr), -1)
KVOR_DW_FUNCTION(Dwarf *, dwfl_module_getdwarf, (Dwfl_Module * mod, Dwarf_Addr *bias), (mod, bias), nullptr)
KVOR_DW_FUNCTION(Elf *, dwfl_module_getelf, (Dwfl_Module * mod, GElf_Addr *bias), (mod, bias), nullptr)
KVOR_DW_FUNCTION(Dwfl_Line *, dwfl_module_getsrc, (Dwfl_Module * mod, Dwarf_Addr addr), (mod, addr), nullptr)
KVOR_DW_FUNCTION(const char *, dwfl_module_info,
                 (Dwfl_Module * mod, void ***userdata, Dwarf_Addr *start, Dwarf_Addr *end, Dwarf_Addr *dwbias,
                  Dwarf_Addr *symbias, const char **mainfile, const char **debugfile),
                 (mod, userdata, start, end, dwbias, symbias, mainfile, debugfile), nullptr)
KVOR_DW_FUNCTION(Dwarf_Attribute *, dwarf_attr, (Dwarf_Die * die, unsigned int name, Dwarf_Attribute *result),
                 (die, name, result), nullptr)
KVOR_DW_FUNCTION(int, dwarf_child, (Dwarf_Die * die, Dwarf_Die *result), (die, result), -1)
KVOR_DW_FUNCTION(int, dwarf_siblingof, (Dwarf_Die * die, Dwarf_Die *result), (die, result), -1)
KVOR_DW_FUNCTION(const char *, dwarf_decl_file, (Dwarf_Die * decl), (decl), nullptr)
KVOR_DW_FUNCTION(const char *, dwarf_diename, (Dwarf_Die * die), (die), nullptr)
KVOR_DW_FUNCTION(Dwarf_Off, dwarf_dieoffset, (Dwarf_Die * die), (die), static_cast<Dwarf_Off>(-1))
KVOR_DW_FUNCTION(const char *, dwarf_filesrc,
                 (Dwarf_Files * file, size_t idx, Dwarf_Word *mtime, Dwarf_Word *length), (file, idx, mtime, length),
                 nullptr)
KVOR_DW_FUNCTION(int, dwarf_formudata, (Dwarf_Attribute * attr, Dwarf_Word *value), (attr, value), -1)
KVOR_DW_FUNCTION(int, dwarf_get_units,
                 (Dwarf * dwarf, Dwarf_CU *cu, Dwarf_CU **nextCu, Dwarf_Half *version, uint8_t *unitType,
                  Dwarf_Die *cudie, Dwarf_Die *subdie),
                 (dwarf, cu, nextCu, version, unitType, cudie, subdie), -1)
KVOR_DW_FUNCTION(int, dwarf_getsrcfiles, (Dwarf_Die * cudie, Dwarf_Files **files, size_t *count),
                 (cudie, files, count), -1)
KVOR_DW_FUNCTION(int, dwarf_hasattr, (Dwarf_Die * die, unsigned int name), (die, name), 0)
KVOR_DW_FUNCTION(int, dwarf_haspc, (Dwarf_Die * die, Dwarf_Addr pc), (die, pc), -1)
KVOR_DW_FUNCTION(Dwarf_Die *, dwarf_offdie, (Dwarf * dwarf, Dwarf_Off offset, Dwarf_Die *result),
                 (dwarf, offset, result), nullptr)
KVOR_DW_FUNCTION(int, dwarf_tag, (Dwarf_Die * die), (die), -1)

void dwfl_end(Dwfl *dwfl)
{
    // Initialised once, even when threads race here. A null result is kept too, so a failed lookup
    // is not repeated for this function.
    static auto *const f = lazylib::function<decltype(dwfl_end)>(kLibrary, "dwfl_end");
    // Written out by hand because the function returns void and the macro's failure value would
    // have no meaning. Without the pointer the call does nothing; LookupSession still clears its
    // own pointer afterwards.
    if (f)
        f(dwfl);
}

// First step of LookupSession::reportModules, before dwfl_linux_proc_report and dwfl_report_end.
// It cannot signal failure itself.
void dwfl_report_begin(Dwfl *dwfl)
{
    // The pointer belongs to this function alone; each of the others does its own lookup on its
    // own first call.
    static auto *const f = lazylib::function<decltype(dwfl_report_begin)>(kLibrary, "dwfl_report_begin");
    // If the call is skipped, the missing library still shows in the next step:
    // dwfl_linux_proc_report gives -1, so reportModules returns false.
    if (f)
        f(dwfl);
}

} // extern "C"
