#include "runtime/diagnostics/KXDebug.h"

#include "platform/core/Exception.h"

#include <QHash>

#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

int MaxStackItems = 1000;

namespace {

// ---- The session on the process's modules ---------------------------------------------------

// Separate debug files are looked up on this machine only, by build ID, the way Debian installs
// them. The library's standard lookup would ask the servers of DEBUGINFOD_URLS for every module
// without one, and a trace must never wait on the network.
int findLocalDebuginfo(Dwfl_Module *module, void **, const char *, Dwarf_Addr, const char *, const char *,
                       GElf_Word, char **debuginfoFileName)
{
    const unsigned char *bits = nullptr;
    GElf_Addr vaddr = 0;
    const int length = dwfl_module_build_id(module, &bits, &vaddr);
    if (length < 2)
        return -1;
    static const char digits[] = "0123456789abcdef";
    std::string path = "/usr/lib/debug/.build-id/";
    for (int i = 0; i < length; ++i) {
        if (i == 1)
            path += '/';
        path += digits[bits[i] >> 4];
        path += digits[bits[i] & 0xF];
    }
    path += ".debug";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        *debuginfoFileName = ::strdup(path.c_str());
    return fd;
}

const Dwfl_Callbacks kCallbacks = {
    dwfl_linux_proc_find_elf,
    findLocalDebuginfo,
    nullptr,
    nullptr,
};

// A compilation unit of some module.
struct UnitRef {
    Dwarf *dwarf;
    Dwarf_Off dieOffset;
};

// Most distinct source names the own-type answers keep before they start over.
constexpr int kOwnTypeCacheLimit = 4096;

// One session per process; every use holds the lock (the library is not thread-safe).
struct LookupSession {
    std::mutex lock;
    Dwfl *dwfl = nullptr;
    // Compilation units by the stem of their source file, built on the first own-type question.
    bool unitsIndexed = false;
    std::unordered_map<std::string, std::vector<UnitRef>> unitsByStem;
    // Own-type answers by source name.
    QHash<QString, bool> ownTypes;

    void forgetTypes()
    {
        unitsIndexed = false;
        unitsByStem.clear();
        ownTypes.clear();
    }

    bool reportModules()
    {
        dwfl_report_begin(dwfl);
        const int rc = dwfl_linux_proc_report(dwfl, ::getpid());
        // Modules that went away take their units with them.
        forgetTypes();
        return dwfl_report_end(dwfl, nullptr, nullptr) == 0 && rc == 0;
    }

    Dwfl *open()
    {
        if (!dwfl) {
            dwfl = dwfl_begin(&kCallbacks);
            if (dwfl && !reportModules()) {
                dwfl_end(dwfl);
                dwfl = nullptr;
            }
        }
        return dwfl;
    }

    void close()
    {
        if (dwfl)
            dwfl_end(dwfl);
        dwfl = nullptr;
        forgetTypes();
    }
};

// Never destroyed: a trace may be asked for while the process ends.
LookupSession &session()
{
    static auto *instance = new LookupSession;
    return *instance;
}

// ---- Texts ---------------------------------------------------------------------------------

QString hexText(quint64 value, int width)
{
    return QString::number(value, 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

QString fileName(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return QString::fromUtf8(slash ? slash + 1 : path);
}

QString stemOf(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

QString demangled(const char *symbol)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(symbol, nullptr, nullptr, &status),
                                                       &std::free);
    return QString::fromUtf8(status == 0 && plain ? plain.get() : symbol);
}

// The unit's qualifier is not repeated in the procedure name; for a unit name with a dot, the
// part after its first dot is the qualifier.
QString withoutUnitQualifier(const QString &procedure, const QString &unit)
{
    static const QString separator = QStringLiteral("::");
    if (!unit.isEmpty() && procedure.startsWith(unit + separator))
        return procedure.mid(unit.size() + separator.size());
    const int dot = unit.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QString qualifier = unit.mid(dot + 1) + separator;
        if (procedure.startsWith(qualifier))
            return procedure.mid(qualifier.size());
    }
    return procedure;
}

// ---- Location of one frame -------------------------------------------------------------------

// True when the test holds for some child of the scope.
template <typename Test>
bool anyChild(Dwarf_Die *scope, Test &&test)
{
    Dwarf_Die child;
    if (dwarf_child(scope, &child) != 0)
        return false;
    do {
        if (test(child))
            return true;
    } while (dwarf_siblingof(&child, &child) == 0);
    return false;
}

// The outermost call inlined into the procedure that contains pc: the procedure is found among
// the unit's (and its namespaces') routines, the call among the procedure's own scopes.
bool findOutermostInline(Dwarf_Die *scope, Dwarf_Addr pc, bool inProcedure, int depth, Dwarf_Die &call)
{
    return depth <= 64 && anyChild(scope, [&](Dwarf_Die &child) {
        switch (dwarf_tag(&child)) {
        case DW_TAG_namespace:
            return !inProcedure && findOutermostInline(&child, pc, false, depth + 1, call);
        case DW_TAG_subprogram:
            return !inProcedure && dwarf_haspc(&child, pc) == 1 &&
                   findOutermostInline(&child, pc, true, depth + 1, call);
        case DW_TAG_lexical_block:
            return inProcedure && dwarf_haspc(&child, pc) == 1 &&
                   findOutermostInline(&child, pc, true, depth + 1, call);
        case DW_TAG_inlined_subroutine:
            if (!inProcedure || dwarf_haspc(&child, pc) != 1)
                return false;
            call = child;
            return true;
        default:
            return false;
        }
    });
}

// The place in the procedure's own source of the outermost call inlined at pc, when there is one.
void callSite(Dwarf_Die *unit, Dwarf_Addr pc, const char *&sourcePath, int &lineNumber)
{
    Dwarf_Die call;
    Dwarf_Attribute attribute;
    Dwarf_Word file = 0, line = 0;
    Dwarf_Files *files = nullptr;
    size_t fileCount = 0;
    if (!findOutermostInline(unit, pc, false, 0, call) ||
        dwarf_formudata(dwarf_attr(&call, DW_AT_call_file, &attribute), &file) != 0 ||
        dwarf_formudata(dwarf_attr(&call, DW_AT_call_line, &attribute), &line) != 0 ||
        dwarf_getsrcfiles(unit, &files, &fileCount) != 0 || file >= fileCount)
        return;
    if (const char *path = dwarf_filesrc(files, file, nullptr, nullptr)) {
        sourcePath = path;
        lineNumber = static_cast<int>(line);
    }
}

// Empty when the module holding the address cannot be read.
std::optional<TStackTraceItem> locate(LookupSession &s, std::uintptr_t address, bool includeModuleName,
                                      bool includeAddressOffset, bool includeStartProcLineOffset,
                                      bool includeVAddress, bool &reported)
{
    Dwfl_Module *module = dwfl_addrmodule(s.dwfl, address);
    if (!module && !reported) {
        // A library loaded since the modules were last reported.
        reported = true;
        if (s.reportModules())
            module = dwfl_addrmodule(s.dwfl, address);
    }
    if (!module)
        return std::nullopt;

    TStackTraceItem item;
    item._Addr = hexText(address, 16);
    Dwarf_Addr low = 0;
    const char *moduleName = dwfl_module_info(module, nullptr, &low, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (includeModuleName && moduleName)
        item._ModuleName = fileName(moduleName);
    Dwarf_Addr bias = 0;
    if (!dwfl_module_getelf(module, &bias))
        bias = low;
    const QString relative = hexText(address - bias, 8);

    // A return address: the call itself is the byte before it.
    const Dwarf_Addr pc = address - 1;
    Dwfl_Line *line = dwfl_module_getsrc(module, pc);
    int lineNumber = 0;
    Dwarf_Addr lineAddress = 0;
    const char *sourcePath = line ? dwfl_lineinfo(line, &lineAddress, &lineNumber, nullptr, nullptr, nullptr)
                                  : nullptr;
    if (!sourcePath) {
        // No debug information: the module-relative offset says where.
        item._LineNumber = QStringLiteral("0");
        item._OffsetStr = relative;
        return item;
    }

    GElf_Off procOffset = 0;
    GElf_Sym symbol;
    const char *procedure = dwfl_module_addrinfo(module, pc, &procOffset, &symbol, nullptr, nullptr, nullptr);
    // The procedure's first instruction is in its own source.
    int entryLine = 0;
    Dwfl_Line *entry = procedure ? dwfl_module_getsrc(module, pc - procOffset) : nullptr;
    const char *entryPath = entry ? dwfl_lineinfo(entry, nullptr, &entryLine, nullptr, nullptr, nullptr) : nullptr;

    // Code inlined from another source reports the call in the procedure's own source instead, so
    // that the name, the source and the line tell of one routine. (The scope walk is the costly
    // part of a lookup, hence only then.)
    if (!entryPath || fileName(entryPath) != fileName(sourcePath)) {
        Dwarf_Addr unitBias = 0;
        if (Dwarf_Die *unit = dwfl_module_addrdie(module, pc, &unitBias))
            callSite(unit, pc - unitBias, sourcePath, lineNumber);
    }

    item._SourceName = fileName(sourcePath);
    item._UnitName = stemOf(item._SourceName);
    item._LineNumber = QString::number(lineNumber > 0 ? lineNumber : 0);
    if (procedure)
        item._ProcedureName = withoutUnitQualifier(demangled(procedure), item._UnitName);

    // Only within one file: a line of inlined code from another file has no distance to it.
    if (includeStartProcLineOffset && lineNumber > 0 && entryPath && entryLine > 0 &&
        fileName(entryPath) == item._SourceName)
        item._StartProcOffsetStr = QStringLiteral("+ %1").arg(lineNumber - entryLine);

    if (includeVAddress) {
        item._OffsetStr = relative;
    } else if (includeAddressOffset) {
        if (lineNumber > 0) {
            const bool before = address < lineAddress;
            const quint64 distance = before ? lineAddress - address : address - lineAddress;
            item._OffsetStr = QStringLiteral("%1$%2").arg(before ? QLatin1Char('-') : QLatin1Char('+'))
                                  .arg(QString::number(distance, 16));
        } else if (procedure) {
            item._OffsetStr = QStringLiteral("+$%1").arg(QString::number(procOffset + 1, 16));
        }
    }
    return item;
}

// ---- The program's types -------------------------------------------------------------------

void indexUnits(LookupSession &s)
{
    s.unitsIndexed = true;
    dwfl_getmodules(
        s.dwfl,
        [](Dwfl_Module *module, void **, const char *, Dwarf_Addr, void *arg) -> int {
            auto &index = *static_cast<std::unordered_map<std::string, std::vector<UnitRef>> *>(arg);
            Dwarf_Addr bias = 0;
            Dwarf *dwarf = dwfl_module_getdwarf(module, &bias);
            if (!dwarf)
                return DWARF_CB_OK;
            Dwarf_CU *unit = nullptr;
            Dwarf_Die unitDie;
            uint8_t unitType = 0;
            while (dwarf_get_units(dwarf, unit, &unit, nullptr, &unitType, &unitDie, nullptr) == 0) {
                if (dwarf_tag(&unitDie) != DW_TAG_compile_unit)
                    continue;
                const char *name = dwarf_diename(&unitDie);
                if (!name)
                    continue;
                const QString stem = stemOf(fileName(name));
                index[stem.toStdString()].push_back({dwarf, dwarf_dieoffset(&unitDie)});
            }
            return DWARF_CB_OK;
        },
        &s.unitsByStem, 0);
}

bool isHeaderName(const QString &name)
{
    const QString suffix = name.mid(name.lastIndexOf(QLatin1Char('.')) + 1);
    return suffix == QLatin1String("h") || suffix == QLatin1String("hpp") || suffix == QLatin1String("hh") ||
           suffix == QLatin1String("hxx");
}

// The type is declared in the source file itself or in the header of the same stem.
bool declaredIn(Dwarf_Die *type, const QString &sourceName, const QString &stem)
{
    const char *path = dwarf_decl_file(type);
    if (!path)
        return false;
    const QString declared = fileName(path);
    return declared == sourceName || (stemOf(declared) == stem && isHeaderName(declared));
}

// Only the type's own members: inherited ones are not its children.
bool declaresOwnMembers(Dwarf_Die *type)
{
    return anyChild(type, [](Dwarf_Die &member) {
        const int tag = dwarf_tag(&member);
        const char *name = dwarf_diename(&member);
        if (!name)
            return false;
        if ((tag == DW_TAG_member || tag == DW_TAG_variable) && std::strncmp(name, "fv", 2) == 0)
            return true;
        return tag == DW_TAG_subprogram && (name[0] == 'p' || name[0] == 'P') && name[1] == '_';
    });
}

bool findOwnType(Dwarf_Die *scope, const QString &sourceName, const QString &stem, int depth)
{
    return depth <= 64 && anyChild(scope, [&](Dwarf_Die &child) {
        const int tag = dwarf_tag(&child);
        if (tag == DW_TAG_class_type || tag == DW_TAG_structure_type) {
            if (!dwarf_hasattr(&child, DW_AT_declaration) && declaredIn(&child, sourceName, stem) &&
                declaresOwnMembers(&child))
                return true;
        } else if (tag != DW_TAG_namespace) {
            return false;
        }
        // Namespaces and nested types.
        return findOwnType(&child, sourceName, stem, depth + 1);
    });
}

} // namespace

// ---- Public routines -------------------------------------------------------------------------

TStackTraceItem GetLocationInfoItem(std::uintptr_t address, bool IncludeModuleName, bool IncludeAddressOffset,
                                    bool IncludeStartProcLineOffset, bool IncludeVAddress)
{
    TStackTraceItem unknown;
    try {
        unknown._Addr = hexText(address, 16);
        unknown._LineNumber = QStringLiteral("0");
        unknown._OffsetStr = hexText(address, 8);
        LookupSession &s = session();
        std::lock_guard guard(s.lock);
        if (!s.open())
            return unknown;
        bool reported = false;
        if (std::optional<TStackTraceItem> item = locate(s, address, IncludeModuleName, IncludeAddressOffset,
                                                         IncludeStartProcLineOffset, IncludeVAddress, reported))
            return *item;
    } catch (...) {
    }
    return unknown;
}

TStackTraceItems TStackInfoList::GetStackTraceItems(bool IncludeModuleName, bool IncludeAddressOffset,
                                                    bool IncludeStartProcLineOffset, bool IncludeVAddress) const
{
    // A frame that cannot be read ends the list; what was collected stays.
    TStackTraceItems items;
    try {
        LookupSession &s = session();
        std::lock_guard guard(s.lock);
        if (!s.open())
            return items;
        items.reserve(fFrames.size());
        bool reported = false;
        for (const std::uintptr_t address : fFrames) {
            std::optional<TStackTraceItem> item = locate(s, address, IncludeModuleName, IncludeAddressOffset,
                                                         IncludeStartProcLineOffset, IncludeVAddress, reported);
            if (!item)
                break;
            items.push_back(std::move(*item));
        }
    } catch (...) {
    }
    return items;
}

bool TRttiContext::DeclaresOwnMembers(const QString &sourceName)
{
    if (sourceName.isEmpty())
        return false;
    LookupSession &s = session();
    std::lock_guard guard(s.lock);
    if (const auto known = s.ownTypes.constFind(sourceName); known != s.ownTypes.constEnd())
        return known.value();
    if (!s.open())
        return false;
    if (!s.unitsIndexed)
        indexUnits(s);
    const QString stem = stemOf(sourceName);
    bool found = false;
    if (const auto units = s.unitsByStem.find(stem.toStdString()); units != s.unitsByStem.end()) {
        for (const UnitRef &unit : units->second) {
            Dwarf_Die unitDie;
            if (dwarf_offdie(unit.dwarf, unit.dieOffset, &unitDie) && findOwnType(&unitDie, sourceName, stem, 0)) {
                found = true;
                break;
            }
        }
    }
    if (s.ownTypes.size() >= kOwnTypeCacheLimit)
        s.ownTypes.clear();
    s.ownTypes.insert(sourceName, found);
    return found;
}

bool IsOwnCodeFrame(const QString &sourceName, const QString &procedureName, TRttiContext &context)
{
    if (procedureName.startsWith(QLatin1String("kx_"), Qt::CaseInsensitive) ||
        procedureName.startsWith(QLatin1String("p_"), Qt::CaseInsensitive) ||
        sourceName.startsWith(QLatin1String("kx"), Qt::CaseInsensitive))
        return true;
    try {
        return context.DeclaresOwnMembers(sourceName);
    } catch (...) {
        return false;
    }
}

void *CaptureExceptionStack(const Exception &)
{
    // Exact unwinding (not a scan of the stack for words that look like return addresses), so
    // every frame recorded really ran; most stacks fit the buffer on the stack.
    constexpr int kInlineFrames = 128;
    const int limit = MaxStackItems;
    std::vector<std::uintptr_t> frames;
    if (limit > 0) {
        void *inlineFrames[kInlineFrames];
        const int first = ::backtrace(inlineFrames, std::min(limit, kInlineFrames));
        if (first < kInlineFrames || limit <= kInlineFrames) {
            frames.assign(reinterpret_cast<std::uintptr_t *>(inlineFrames),
                          reinterpret_cast<std::uintptr_t *>(inlineFrames) + first);
        } else {
            std::vector<void *> deep(static_cast<std::size_t>(limit));
            const int count = ::backtrace(deep.data(), limit);
            frames.reserve(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i)
                frames.push_back(reinterpret_cast<std::uintptr_t>(deep[static_cast<std::size_t>(i)]));
        }
    }
    return new TStackInfoList(std::move(frames));
}

QString FormatExceptionStack(const void *stackInfo)
{
    QString result;
    if (!stackInfo)
        return result;
    try {
        TRttiContext context;
        const TStackTraceItems items =
            static_cast<const TStackInfoList *>(stackInfo)->GetStackTraceItems(true, true, true, true);
        result += QStringLiteral(" %1     %2     %3")
                      .arg(QStringLiteral("Adresa"), QStringLiteral("Offset"), QStringLiteral("Modul")) +
                  QStringLiteral("\r\n\r\n");
        for (const TStackTraceItem &item : items) {
            const QString marker = IsOwnCodeFrame(item._SourceName, item._ProcedureName, context)
                                       ? QStringLiteral("->")
                                       : QStringLiteral("  ");
            result += QStringLiteral("[%1] [%2] (%3)  %4 \"%5\"  (\"%6\" Řádek:%7)")
                          .arg(item._Addr, item._OffsetStr, item._ModuleName, marker, item._ProcedureName,
                               item._SourceName, item._LineNumber) +
                      QStringLiteral("\r\n");
        }
    } catch (...) {
    }
    return result;
}

void FreeExceptionStack(void *stackInfo)
{
    delete static_cast<TStackInfoList *>(stackInfo);
}

void KXDebugInitialize()
{
    // Only the hooks: the session (and the debug-information library) opens on the first lookup,
    // so start-up neither loads nor reads debug information.
    MaxStackItems = 1000;
    Exception::cleanUpStackInfoHook.store(FreeExceptionStack, std::memory_order_release);
    Exception::getStackInfoHook.store(CaptureExceptionStack, std::memory_order_release);
    Exception::stackInfoToTextHook.store(FormatExceptionStack, std::memory_order_release);
}

namespace kxdebug_detail {

void ResetLookupSession()
{
    LookupSession &s = session();
    std::lock_guard guard(s.lock);
    s.close();
}

} // namespace kxdebug_detail
