// The Firebird client and its embedded engine keep some allocations until the process ends;
// they are not ours to free.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfbclient\nleak:libEngine12\nleak:libtommath\nleak:__gconv_lookup_cache\n";
}
