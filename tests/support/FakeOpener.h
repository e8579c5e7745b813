#pragma once

// A recording desktop opener in a folder of its own, for tests that only need to know what was
// opened: everything asked so far, one argument per line.

#include "tests/support/RecordingOpener.h"

#include <string>

namespace testsupport {

class FakeOpener {
public:
    // Everything the opener was asked to open so far ("" when nothing).
    std::string opened() const
    {
        std::string text;
        for (const QString &line : fOpener.opened())
            text += line.toStdString() + '\n';
        return text;
    }

private:
    TempFolder fDir;
    RecordingOpener fOpener{fDir.path()};
};

} // namespace testsupport
