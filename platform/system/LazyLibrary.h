#pragma once

// Client libraries the first window does not need (the database client, the HTTP client, the QR
// encoder) are loaded on first use instead of at program start. Their functions keep their own
// names: each library has a small file of stand-ins (platform/data/FbClientLazy.cpp,
// platform/qrcode/QrEncodeLazy.cpp, runtime/internet/CurlLazy.cpp) that load the library on the
// first call and hand over to its function.
//   auto *f = lazylib::function<decltype(curl_easy_init)>("libcurl.so.4", "curl_easy_init");

namespace lazylib {

// The function, the library loaded on first need and kept for the run; nullptr (with a
// warning, once) when the library or the function is missing. Thread-safe.
void *symbol(const char *library, const char *name);

template <typename F>
F *function(const char *library, const char *name)
{
    return reinterpret_cast<F *>(symbol(library, name));
}

} // namespace lazylib
