// Start-up of the program to its main window's first paint against a bare Qt window (474 x 212,
// three menus): paired runs, each program in a process of its own, with seeded Czech settings.
// Reported per case: medians of the times and peak memories, and the medians of the per-pair
// ratios. The cases under X need a display (run the benchmark under xvfb-run -a); without one
// they are skipped. A loopback server answers the program's on-line test.

#include "calculator/Settings.h"
#include "platform/regional/RegionalSettings.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int kPairs = 20;

struct Run {
    double seconds = 0;
    double mib = 0;
};

// Starts one program and waits for it: wall time from the spawn, the child's peak resident size.
Run runOnce(const char *program)
{
    const char *argv[] = {program, nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, const_cast<char **>(argv), environ) != 0)
        return {};
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return {elapsed.count(), usage.ru_maxrss / 1024.0};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Answers every request with a small page, on 127.0.0.1, until destroyed.
class LoopbackServer {
public:
    LoopbackServer()
    {
        fSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fSocket, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(fSocket, 16);
        socklen_t len = sizeof addr;
        ::getsockname(fSocket, reinterpret_cast<sockaddr *>(&addr), &len);
        fPort = ntohs(addr.sin_port);
        fThread = std::thread([this] {
            for (;;) {
                const int client = ::accept(fSocket, nullptr, nullptr);
                if (client < 0 || fStop)
                    break;
                char buffer[4096];
                (void)::recv(client, buffer, sizeof buffer, 0);
                static const char reply[] = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 27\r\n"
                                            "Connection: close\r\n\r\n<html><body>ok</body></html>";
                (void)::send(client, reply, sizeof reply - 1, MSG_NOSIGNAL);
                ::close(client);
            }
        });
    }
    ~LoopbackServer()
    {
        fStop = true;
        ::shutdown(fSocket, SHUT_RDWR);
        ::close(fSocket);
        fThread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(fPort); }

private:
    int fSocket = -1;
    int fPort = 0;
    std::atomic<bool> fStop{false};
    std::thread fThread;
};

// args: 0 offscreen / 1 under X; 0 banner off / 1 banner on.
void BM_StartupToFirstPaint(benchmark::State &state)
{
    const bool underX = state.range(0) != 0;
    const bool bannerOn = state.range(1) != 0;
    if (underX && qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run -a");
        return;
    }
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    qputenv("KVOR_REGISTRY_DIR", (home.path() + QStringLiteral("/registry")).toUtf8());
    qputenv("LANG", "cs_CZ.UTF-8");
    qputenv("QT_QPA_PLATFORM", underX ? "xcb" : "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Czech regional settings, and the program's own settings with the banner on or off.
    regional::setDecimalSeparator(QStringLiteral(","));
    regional::setDateSeparator(QStringLiteral("."));
    regional::setShortDateFormat(QStringLiteral("d.M.yyyy"));
    TLedvorSettings settings;
    settings.Lhuta = 15;
    settings.LhutaIndex = 0;
    settings.AppLeft = 100;
    settings.AppTop = 100;
    settings.Alpha = 255;
    settings.AskClose = false;
    settings.Ontop = false;
    settings.Offline = !bannerOn;
    settings.TypGen = 0;
    ledvorsettings::writeToRegistry(settings);
    // On-line either way, through the loopback server; the setting alone decides the banner.
    LoopbackServer server;
    qputenv("KVOR_BENCH_HOME", QByteArray::fromStdString(server.url()));

    std::vector<double> programTimes, bareTimes, programMemory, bareMemory, timeRatios, memoryRatios;
    for (auto _ : state) {
        // Warm the page cache once, then pairs in alternating order.
        runOnce(KVOR_STARTUP_PROBE);
        runOnce(KVOR_STARTUP_BARE);
        for (int i = 0; i < kPairs; ++i) {
            Run program, bare;
            if (i % 2) {
                bare = runOnce(KVOR_STARTUP_BARE);
                program = runOnce(KVOR_STARTUP_PROBE);
            } else {
                program = runOnce(KVOR_STARTUP_PROBE);
                bare = runOnce(KVOR_STARTUP_BARE);
            }
            if (program.seconds <= 0 || bare.seconds <= 0) {
                state.SkipWithError("a program failed to start or to paint");
                return;
            }
            programTimes.push_back(program.seconds);
            bareTimes.push_back(bare.seconds);
            programMemory.push_back(program.mib);
            bareMemory.push_back(bare.mib);
            timeRatios.push_back(program.seconds / bare.seconds);
            memoryRatios.push_back(program.mib / bare.mib);
        }
    }
    state.counters["program_s"] = median(programTimes);
    state.counters["bare_s"] = median(bareTimes);
    state.counters["time_ratio"] = median(timeRatios);
    state.counters["program_MiB"] = median(programMemory);
    state.counters["bare_MiB"] = median(bareMemory);
    state.counters["memory_ratio"] = median(memoryRatios);
    state.SetLabel(std::string(underX ? "X" : "offscreen") + (bannerOn ? ", banner on" : ", banner off"));
}
BENCHMARK(BM_StartupToFirstPaint)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"x", "banner"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
