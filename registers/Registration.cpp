/*
 * Walks the module table in its order and has each entry register itself.
 */
#include "registers/Registration.h"

#include "registers/IszrModelModules.h"

namespace registers {

void RegisterModules()
{
    for (const iszrmodel::ModuleEntry &m : iszrmodel::kModules)
        m.registerModule();
}

} // namespace registers
