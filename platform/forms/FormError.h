#pragma once

#include "platform/core/Exception.h"

// A window description that cannot be loaded or bound: a missing file, an unknown control
// class, an unknown component reference, an event without its handler. Always a program
// fault, never the user's, so it is raised rather than shown.
class EFormError : public Exception {
public:
    using Exception::Exception;
};
