#include "runtime/diagnostics/KXDebug.h"

#include "platform/core/Exception.h"
#include "tests/runtime/diagnostics/OwnTypes.h"
#include "tests/runtime/diagnostics/PlainTypes.h"
#include "tests/runtime/diagnostics/Throwers.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <link.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>

// Readable texts in failure messages.
[[maybe_unused]] static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QString kHeader = QStringLiteral(" Adresa     Offset     Modul\r\n\r\n");

// One frame line of a trace text.
struct Line {
    QString addr, offset, module, marker, procedure, source, line;
};

// The trace split into frame lines; every line must have the one format.
std::vector<Line> parseTrace(const QString &text)
{
    static const QRegularExpression frame(QStringLiteral(
        R"re(^\[([0-9A-F]{16})\] \[([0-9A-F]{8,})\] \(([^()]*)\)  (->|  ) "(.*)"  \("([^"]*)" Řádek:(0|[1-9][0-9]*)\)$)re"));
    std::vector<Line> lines;
    EXPECT_TRUE(text.startsWith(kHeader)) << text.left(200).toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    const QStringList rows = text.mid(kHeader.size()).split(QStringLiteral("\r\n"));
    for (int i = 0; i + 1 < rows.size(); ++i) {
        const QRegularExpressionMatch m = frame.match(rows[i]);
        EXPECT_TRUE(m.hasMatch()) << "line " << i << ": " << rows[i].toStdString();
        if (m.hasMatch())
            lines.push_back({m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5),
                             m.captured(6), m.captured(7)});
    }
    return lines;
}

// The first line whose procedure begins with the text.
const Line *findProcedure(const std::vector<Line> &lines, const QString &start)
{
    for (const Line &l : lines)
        if (l.procedure.startsWith(start))
            return &l;
    return nullptr;
}

// The exception a piece of code raises.
Exception raised(const Inner &code)
{
    try {
        code();
    } catch (const Exception &e) {
        return e;
    }
    ADD_FAILURE() << "nothing was raised";
    return Exception(QString());
}

const TStackInfoList &stackOf(const Exception &e)
{
    return *static_cast<const TStackInfoList *>(e.stackInfo());
}

// The module-relative offset of an address: the address minus its module's load bias.
quint64 relativeToModule(std::uintptr_t address)
{
    Dl_info info;
    link_map *map = nullptr;
    if (!dladdr1(reinterpret_cast<void *>(address), &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP) ||
        !map)
        return 0;
    return address - map->l_addr;
}

QString upperHex(quint64 value, int width)
{
    return QString::number(value, 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

bool isModuleOffset(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-F]{8,}$"));
    return hex.match(text).hasMatch();
}

// Each test leaves the hooks and the frame limit as it found them.
class KXDebug : public ::testing::Test {
protected:
    void SetUp() override { KXDebugInitialize(); }
    void TearDown() override
    {
        MaxStackItems = savedLimit;
        Exception::getStackInfoHook.store(savedGet);
        Exception::stackInfoToTextHook.store(savedText);
        Exception::cleanUpStackInfoHook.store(savedCleanUp);
    }

    const int savedLimit = MaxStackItems;
    const Exception::GetStackInfoProc savedGet = Exception::getStackInfoHook.load();
    const Exception::StackInfoToTextProc savedText = Exception::stackInfoToTextHook.load();
    const Exception::CleanUpStackInfoProc savedCleanUp = Exception::cleanUpStackInfoHook.load();
};

TEST(ExceptionHooks, EmptyUntilInstalled)
{
    ASSERT_EQ(Exception::getStackInfoHook.load(), nullptr);
    const Exception e = raised(ThrowHere);
    EXPECT_EQ(e.stackInfo(), nullptr);
    EXPECT_TRUE(e.stackTrace().isEmpty());
}

TEST_F(KXDebug, InstallationSetsTheHooksAndTheLimit)
{
    MaxStackItems = 5;
    KXDebugInitialize();
    EXPECT_EQ(MaxStackItems, 1000);
    EXPECT_EQ(Exception::getStackInfoHook.load(), &CaptureExceptionStack);
    EXPECT_EQ(Exception::stackInfoToTextHook.load(), &FormatExceptionStack);
    EXPECT_EQ(Exception::cleanUpStackInfoHook.load(), &FreeExceptionStack);
    const Exception e = raised(ThrowHere);
    ASSERT_NE(e.stackInfo(), nullptr);
    EXPECT_EQ(e.stackTrace(), FormatExceptionStack(e.stackInfo()));
}

// The marker by the naming rules: prefixes of the procedure, the source's name, the types the
// source declares.
TEST_F(KXDebug, OwnFramesAreMarked)
{
    const Exception e = raised([] {
        kx_Call([] {
            p_Call([] {
                TOwnFields().Call([] {
                    OwnMethodsCall([] {
                        TPlainType().Call([] {
                            PlainCall([] {
                                SampleCall([] { Throwers::QualifiedCall([] { extra::DottedCall(ThrowHere); }); });
                            });
                        });
                    });
                });
            });
        });
    });
    const QString text = e.stackTrace();
    const std::vector<Line> lines = parseTrace(text);
    ASSERT_FALSE(lines.empty());

    struct Case {
        const char *procedure, *source, *marker;
    };
    const Case cases[] = {
        {"kx_Call(", "Throwers.cpp", "->"},                // rule 1
        {"p_Call(", "Throwers.cpp", "->"},                 // rule 2
        {"SampleCall(", "KXsample.cpp", "->"},             // rule 3
        {"TOwnFields::Call(", "OwnTypes.cpp", "->"},       // rule 4: an "fv" field, declared in the header
        {"TOwnMethods::Call(", "OwnMethods.cpp", "->"},    // rule 4: a "p_" method, declared in the source
        {"TOwnMethods::p_Count", nullptr, nullptr},        // (not on the stack any more)
        {"TPlainType::Call(", "PlainTypes.cpp", "  "},     // neither: inherited members do not count
        {"PlainCall(", "Throwers.cpp", "  "},              // nothing
        {"QualifiedCall(", "Throwers.cpp", "  "},          // the unit's qualifier left out
        {"DottedCall(", "Dotted.extra.cpp", "  "},         // the qualifier after the unit's first dot left out
        {"ThrowHere()", "Throwers.cpp", "  "},
    };
    for (const Case &c : cases) {
        const Line *line = findProcedure(lines, QString::fromLatin1(c.procedure));
        if (!c.source) {
            EXPECT_EQ(line, nullptr) << c.procedure;
            continue;
        }
        ASSERT_NE(line, nullptr) << c.procedure << "\n" << text.toStdString();
        EXPECT_EQ(line->source, QString::fromUtf8(c.source)) << c.procedure;
        EXPECT_EQ(line->marker, QString::fromLatin1(c.marker)) << c.procedure;
        EXPECT_NE(line->line, QStringLiteral("0")) << c.procedure;
        EXPECT_EQ(line->module, QStringLiteral("runtime_diagnostics_tests")) << c.procedure;
    }
    // The raise itself: its own line, found in the program's debug information.
    const Line *raise = findProcedure(lines, QStringLiteral("ThrowHere()"));
    ASSERT_NE(raise, nullptr);
    EXPECT_EQ(raise->line, QString::number(ThrowLine));
    // Frames run in order, innermost first.
    EXPECT_LT(raise, findProcedure(lines, QStringLiteral("DottedCall(")));
    EXPECT_LT(findProcedure(lines, QStringLiteral("p_Call(")), findProcedure(lines, QStringLiteral("kx_Call(")));
}

// Code inlined from headers is reported at the call in the procedure's own source.
TEST_F(KXDebug, InlinedCodeIsReportedWhereTheProcedureCallsIt)
{
    const Exception e = raised([] { InlinedCall(ThrowHere); });
    const std::vector<Line> lines = parseTrace(e.stackTrace());
    const Line *call = findProcedure(lines, QStringLiteral("InlinedCall("));
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->source, QStringLiteral("Throwers.cpp"));
    EXPECT_EQ(call->line, QString::number(InlinedCallLine));
}

TEST_F(KXDebug, OwnCodeRulesInOrder)
{
    TRttiContext context;
    struct Case {
        const char *source, *procedure;
        bool own;
    };
    const Case cases[] = {
        {"a.cpp", "kx_Run()", true},           {"a.cpp", "KX_Run()", true},
        {"a.cpp", "P_Run()", true},            {"a.cpp", "Tkx_Run()", false},
        {"KXfunc.cpp", "Run()", true},         {"kxFunc.h", "", true},
        {"OwnTypes.cpp", "Run()", true},       {"OwnTypes.h", "Run()", true},
        {"OwnMethods.cpp", "Run()", true},     {"PlainTypes.cpp", "Run()", false},
        {"PlainTypes.h", "Run()", false},      {"Throwers.cpp", "Run()", false},
        {"NoSuchSource.cpp", "Run()", false},  {"", "", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsOwnCodeFrame(QString::fromLatin1(c.source), QString::fromLatin1(c.procedure), context), c.own)
            << c.source << " " << c.procedure;
    // Answers are kept: the same again after the session is gone is computed afresh, and agrees.
    kxdebug_detail::ResetLookupSession();
    EXPECT_TRUE(IsOwnCodeFrame(QStringLiteral("OwnTypes.cpp"), QStringLiteral("Run()"), context));
}

TEST_F(KXDebug, EmptyListGivesTheHeaderAndNoListNothing)
{
    const TStackInfoList empty({});
    EXPECT_EQ(FormatExceptionStack(&empty), kHeader);
    EXPECT_EQ(FormatExceptionStack(nullptr), QString());

    MaxStackItems = 0;
    const Exception e = raised(ThrowHere);
    ASSERT_NE(e.stackInfo(), nullptr);
    EXPECT_EQ(stackOf(e).Count(), 0);
    EXPECT_EQ(e.stackTrace(), kHeader);
}

TEST_F(KXDebug, TheLimitKeepsTheInnermostFrames)
{
    const Exception deep = raised([] { Nest(1200, ThrowHere); });
    ASSERT_NE(deep.stackInfo(), nullptr);
    EXPECT_EQ(stackOf(deep).Count(), 1000);
    const std::vector<Line> lines = parseTrace(deep.stackTrace());
    ASSERT_EQ(lines.size(), 1000u);
    // The capture and the raise are kept; the outer end is cut off inside the nesting.
    const Line *capture = findProcedure(lines, QStringLiteral("CaptureExceptionStack("));
    ASSERT_NE(capture, nullptr);
    EXPECT_LT(capture - lines.data(), 3);
    const Line *raise = findProcedure(lines, QStringLiteral("ThrowHere()"));
    ASSERT_NE(raise, nullptr);
    EXPECT_LT(raise - lines.data(), 5);
    EXPECT_TRUE(lines.back().procedure.startsWith(QStringLiteral("Nest(")));

    // Other limits, below and above the buffer the capture keeps on the stack.
    for (const int limit : {1, 3, 127, 128, 129, 300}) {
        MaxStackItems = limit;
        const Exception e = raised([] { Nest(400, ThrowHere); });
        EXPECT_EQ(stackOf(e).Count(), limit);
        EXPECT_EQ(stackOf(e).GetStackTraceItems(false, false, false, false).size(), static_cast<size_t>(limit));
    }
    // A shallow stack is taken whole: the outermost frame is the program's entry.
    MaxStackItems = 1000;
    const Exception shallow = raised(ThrowHere);
    EXPECT_LT(stackOf(shallow).Count(), 128);
    EXPECT_GT(stackOf(shallow).Count(), 5);
}

// Frames of Qt's library have no debug information here: no names, line "0", the offset in the
// module, and their lines are still written.
TEST_F(KXDebug, FramesWithoutDebugInformation)
{
    std::optional<Exception> inside;
    CallFromQt([&inside] { inside.emplace(QStringLiteral("v knihovně")); });
    ASSERT_TRUE(inside.has_value());
    const TStackInfoList &stack = stackOf(*inside);
    const TStackTraceItems items = stack.GetStackTraceItems(true, true, true, true);
    ASSERT_EQ(static_cast<int>(items.size()), stack.Count());

    int callFromQt = -1, withoutInformation = 0, qtBetween = 0;
    for (int i = 0; i < stack.Count(); ++i)
        if (items[i]._ProcedureName.startsWith(QStringLiteral("CallFromQt(")))
            callFromQt = i;
    ASSERT_GT(callFromQt, 0);
    for (int i = 0; i < stack.Count(); ++i) {
        const TStackTraceItem &item = items[i];
        // Module-relative, as the module's own tools take it.
        EXPECT_EQ(item._OffsetStr, upperHex(relativeToModule(stack.CallerAddr(i)), 8)) << i;
        EXPECT_EQ(item._Addr, upperHex(stack.CallerAddr(i), 16));
        if (item._LineNumber != QStringLiteral("0"))
            continue;
        ++withoutInformation;
        EXPECT_TRUE(item._ProcedureName.isEmpty()) << i;
        EXPECT_TRUE(item._SourceName.isEmpty()) << i;
        EXPECT_TRUE(item._UnitName.isEmpty()) << i;
        EXPECT_TRUE(item._StartProcOffsetStr.isEmpty()) << i;
        if (item._ModuleName.startsWith(QStringLiteral("libQt6Core.so")) && i < callFromQt)
            ++qtBetween;
    }
    EXPECT_GT(qtBetween, 0) << "no frame of the signal's delivery inside Qt";
    // Such frames are written like every other.
    const std::vector<Line> lines = parseTrace(inside->stackTrace());
    EXPECT_EQ(static_cast<int>(lines.size()), stack.Count());
    int written = 0;
    for (const Line &l : lines)
        written += l.line == QStringLiteral("0") && l.procedure.isEmpty() &&
                   l.module.startsWith(QStringLiteral("libQt6Core.so"));
    EXPECT_GE(written, qtBetween);
    EXPECT_GE(withoutInformation, written);
}

// The four flags of the items; a frame without debug information keeps its module offset.
TEST_F(KXDebug, ItemFlags)
{
    const Exception e = raised(ThrowHere);
    const TStackInfoList &stack = stackOf(e);
    auto raiseOf = [&stack](const TStackTraceItems &items) {
        for (const TStackTraceItem &item : items)
            if (item._ProcedureName == QStringLiteral("ThrowHere()"))
                return item;
        ADD_FAILURE() << "no frame of the raise";
        return TStackTraceItem();
    };
    const TStackTraceItem all = raiseOf(stack.GetStackTraceItems(true, true, true, true));
    EXPECT_EQ(all._UnitName, QStringLiteral("Throwers"));
    EXPECT_EQ(all._SourceName, QStringLiteral("Throwers.cpp"));
    EXPECT_EQ(all._LineNumber, QString::number(ThrowLine));
    EXPECT_EQ(all._ModuleName, QStringLiteral("runtime_diagnostics_tests"));
    EXPECT_TRUE(isModuleOffset(all._OffsetStr)) << all._OffsetStr.toStdString();
    const QRegularExpressionMatch start =
        QRegularExpression(QStringLiteral("^\\+ (\\d+)$")).match(all._StartProcOffsetStr);
    ASSERT_TRUE(start.hasMatch()) << all._StartProcOffsetStr.toStdString();
    EXPECT_LE(start.captured(1).toInt(), 3);

    const TStackTraceItem none = raiseOf(stack.GetStackTraceItems(false, false, false, false));
    EXPECT_TRUE(none._ModuleName.isEmpty());
    EXPECT_TRUE(none._OffsetStr.isEmpty());
    EXPECT_TRUE(none._StartProcOffsetStr.isEmpty());
    EXPECT_EQ(none._LineNumber, all._LineNumber);
    EXPECT_EQ(none._Addr, all._Addr);

    const TStackTraceItem fromLine = raiseOf(stack.GetStackTraceItems(false, true, false, false));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\+\\$[0-9a-f]+$")).match(fromLine._OffsetStr).hasMatch())
        << fromLine._OffsetStr.toStdString();

    // Without debug information the offset is module-relative whatever the flags.
    const TStackTraceItems plain = stack.GetStackTraceItems(false, false, false, false);
    int bare = 0;
    for (int i = 0; i < stack.Count(); ++i)
        if (plain[i]._LineNumber == QStringLiteral("0")) {
            ++bare;
            EXPECT_TRUE(isModuleOffset(plain[i]._OffsetStr)) << i;
        }
    EXPECT_GT(bare, 0) << "the program's entry has no debug information";
}

TEST_F(KXDebug, LocationOfSingleAddresses)
{
    // The first instruction of a routine: its own name, no distance to its first line.
    const auto entry = reinterpret_cast<std::uintptr_t>(&Nest) + 1;
    const TStackTraceItem item = GetLocationInfoItem(entry, true, true, true, false);
    EXPECT_TRUE(item._ProcedureName.startsWith(QStringLiteral("Nest("))) << item._ProcedureName.toStdString();
    EXPECT_EQ(item._StartProcOffsetStr, QStringLiteral("+ 0"));
    EXPECT_EQ(item._OffsetStr, QStringLiteral("+$1"));
    // An address in no module: no names, line "0", never an error.
    const TStackTraceItem nowhere = GetLocationInfoItem(0x10, true, true, true, true);
    EXPECT_EQ(nowhere._Addr, QStringLiteral("0000000000000010"));
    EXPECT_EQ(nowhere._LineNumber, QStringLiteral("0"));
    EXPECT_TRUE(nowhere._ProcedureName.isEmpty());
    EXPECT_TRUE(nowhere._ModuleName.isEmpty());
    // A list ends at the first frame whose module cannot be read; what came before stays.
    const TStackInfoList broken({entry, entry, 0x10, entry});
    EXPECT_EQ(broken.GetStackTraceItems(true, true, true, true).size(), 2u);
}

// Copies made by throwing and catching share the one record, released once with the last copy.
std::atomic<int> releases{0};
void countingRelease(void *stackInfo)
{
    ++releases;
    FreeExceptionStack(stackInfo);
}

TEST_F(KXDebug, CopiesShareOneRecordReleasedOnce)
{
    Exception::cleanUpStackInfoHook.store(countingRelease);
    releases = 0;
    const void *record = nullptr;
    std::exception_ptr kept;
    {
        try {
            try {
                ThrowHere();
            } catch (const Exception &thrown) {
                const Exception copy = thrown;
                record = copy.stackInfo();
                ASSERT_NE(record, nullptr);
                try {
                    throw; // the original again
                } catch (const Exception &again) {
                    EXPECT_EQ(again.stackInfo(), record);
                    kept = std::current_exception();
                }
                throw copy; // a copy of the copy
            }
        } catch (const EConvertError &) {
            FAIL() << "another exception came out";
        } catch (const Exception &outer) {
            EXPECT_EQ(outer.stackInfo(), record);
            EXPECT_EQ(outer.message(), QStringLiteral("Chyba pro zkoušku."));
            EXPECT_EQ(releases.load(), 0);
        }
    }
    EXPECT_EQ(releases.load(), 0);
    try {
        std::rethrow_exception(kept);
    } catch (const Exception &fromPointer) {
        EXPECT_EQ(fromPointer.stackInfo(), record);
        EXPECT_FALSE(fromPointer.stackTrace().isEmpty());
    }
    kept = nullptr;
    EXPECT_EQ(releases.load(), 1);
}

// Recording never changes which exception comes out.
void *failingCapture(const Exception &)
{
    throw std::runtime_error("capture failed");
}
void *noCapture(const Exception &)
{
    return nullptr;
}

TEST_F(KXDebug, AFailedCaptureLeavesTheExceptionAsItWas)
{
    for (const Exception::GetStackInfoProc hook : {&failingCapture, &noCapture}) {
        Exception::getStackInfoHook.store(hook);
        try {
            throw EConvertError(QStringLiteral("Neplatné číslo."));
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Neplatné číslo."));
            EXPECT_EQ(e.stackInfo(), nullptr);
            EXPECT_TRUE(e.stackTrace().isEmpty());
        } catch (...) {
            ADD_FAILURE() << "another exception came out";
        }
    }
}

// Raising and tracing on several threads at once.
TEST_F(KXDebug, ThreadsRaiseAndTraceAtOnce)
{
    kxdebug_detail::ResetLookupSession();
    std::atomic<int> traced{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&traced, t] {
            for (int i = 0; i < 10; ++i) {
                const Exception e = raised([t] { Nest(t * 5, [] { kx_Call(ThrowHere); }); });
                const QString text = e.stackTrace();
                if (text.contains(QStringLiteral("-> \"kx_Call(")) && text.contains(QStringLiteral("\"Nest(")))
                    ++traced;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(traced.load(), 40);
}

// The lookup never asks a debug-information server: a child process with DEBUGINFOD_URLS pointing
// at a listening loopback port traces frames of libraries without debug information and asks the
// type question of every module; nothing may connect.
TEST(KXDebugNetwork, NoLookupGoesToTheNetwork)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 16), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);

    testsupport::TempFolder cache;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DEBUGINFOD_URLS"),
                       QStringLiteral("http://127.0.0.1:%1/").arg(ntohs(address.sin_port)));
    environment.insert(QStringLiteral("DEBUGINFOD_CACHE_PATH"), cache.path());
    environment.insert(QStringLiteral("DEBUGINFOD_TIMEOUT"), QStringLiteral("2"));
    environment.insert(QStringLiteral("KVOR_KXDEBUG_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=KXDebugNetworkChild.*")});
    // A connection fails the test at once (the server never answers, so the child would wait).
    int connection = -1;
    bool finished = false;
    for (int waited = 0; waited < 120000 && !finished && connection < 0; waited += 50) {
        finished = child.waitForFinished(50);
        connection = ::accept(listener, nullptr, nullptr);
    }
    ::close(listener);
    EXPECT_LT(connection, 0) << "a lookup connected to the debug-information server";
    if (connection >= 0) {
        ::close(connection);
        child.kill();
        child.waitForFinished();
        return;
    }
    ASSERT_TRUE(finished);
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

TEST(KXDebugNetworkChild, TracesWithoutDebugInformation)
{
    if (!qEnvironmentVariableIsSet("KVOR_KXDEBUG_CHILD"))
        GTEST_SKIP() << "run by KXDebugNetwork.NoLookupGoesToTheNetwork";
    KXDebugInitialize();
    std::optional<Exception> inside;
    CallFromQt([&inside] { inside.emplace(QStringLiteral("v knihovně")); });
    ASSERT_TRUE(inside.has_value());
    const std::vector<Line> lines = parseTrace(inside->stackTrace());
    EXPECT_NE(findProcedure(lines, QStringLiteral("CallFromQt(")), nullptr);
    TRttiContext context;
    EXPECT_FALSE(IsOwnCodeFrame(QStringLiteral("qsort.c"), QStringLiteral("qsort"), context));
}

} // namespace
