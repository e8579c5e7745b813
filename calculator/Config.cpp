/*
 * Holds the program's single address set, built on first use; a reference from makerAddresses()
 * sees later replacements too.
 */
#include "calculator/Config.h"

namespace {
TMakerAddresses &current()
{
    static TMakerAddresses addresses;
    return addresses;
}
} // namespace

const TMakerAddresses &makerAddresses()
{
    return current();
}

TMakerAddresses setMakerAddresses(const TMakerAddresses &addresses)
{
    TMakerAddresses previous = current();
    current() = addresses;
    return previous;
}
