#pragma once

// Start-up registration of the base-registers client with the SOAP registries.

namespace registers {

// Registers every module once, the shared-types module first; later calls do nothing.
// Nothing is unregistered: the entries live as long as the process.
void RegisterModules();

} // namespace registers
