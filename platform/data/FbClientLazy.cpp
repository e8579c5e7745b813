// The Firebird client's entry points, its library loaded on the first call
// (platform/system/LazyLibrary.h). Without the library there is no master interface (master()
// then raises); the other functions are only called on a client's answers.

#include "platform/system/LazyLibrary.h"

#include <firebird/Interface.h>
#include <ibase.h>

namespace {
constexpr const char *kLibrary = "libfbclient.so.2";

} // namespace

namespace Firebird {
extern "C" IMaster *ISC_EXPORT fb_get_master_interface()
{
    static auto *const f = lazylib::function<decltype(fb_get_master_interface)>(kLibrary, "fb_get_master_interface");
    return f ? f() : nullptr;
}
} // namespace Firebird

extern "C" {

ISC_LONG ISC_EXPORT fb_interpret(ISC_SCHAR *buffer, unsigned int size, const ISC_STATUS **vector)
{
    static auto *const f = lazylib::function<decltype(fb_interpret)>(kLibrary, "fb_interpret");
    return f ? f(buffer, size, vector) : 0;
}

ISC_LONG ISC_EXPORT isc_sqlcode(const ISC_STATUS *vector)
{
    static auto *const f = lazylib::function<decltype(isc_sqlcode)>(kLibrary, "isc_sqlcode");
    return f ? f(vector) : 0;
}

ISC_INT64 ISC_EXPORT isc_portable_integer(const ISC_UCHAR *p, short length)
{
    static auto *const f = lazylib::function<decltype(isc_portable_integer)>(kLibrary, "isc_portable_integer");
    return f ? f(p, length) : 0;
}

} // extern "C"
