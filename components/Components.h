#pragma once

// Start-up and shutdown of the maker's controls. startup() needs the application object and
// must run before the first window is created: it registers the control classes with the
// window-description loader and creates the shared image lists (dmKvorImgList).
// shutdown() releases the image lists after the last window.

namespace components {

void startup();
void shutdown();

// Both, for the life of an object (main(), test fixtures).
class Scope {
public:
    Scope() { startup(); }
    ~Scope() { shutdown(); }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
};

} // namespace components
