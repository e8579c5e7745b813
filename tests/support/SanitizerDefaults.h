#pragma once

// Included once by the main file of each test program (and of each program a test runs), which
// defines KVOR_LSAN_SUPPRESSIONS, the path of the leak suppressions.

// Sanitizer defaults of every test binary; the caller's *SAN_OPTIONS still override them.
// No tracking of dynamic TLS: this libasan misreads the TLS of libraries loaded at run time (the
// embedded Firebird engine), and its leak check at exit then crashes in some test processes.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=1:detect_odr_violation=0:intercept_tls_get_addr=0";
}

extern "C" const char *__lsan_default_options()
{
    return "suppressions=" KVOR_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

extern "C" const char *__ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}
