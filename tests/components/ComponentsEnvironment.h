#pragma once

// Registers the controls and creates the shared image lists once per test process, after the
// test main has made the application object.

#include "components/Components.h"
#include "platform/regional/FormatSettings.h"
#include "platform/regional/RegionalSettings.h"

#include <gtest/gtest.h>

namespace testsupport {

class ComponentsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The settings the program's start-up check enforces: ',' decimals, '.' in dates.
        regional::setDecimalSeparator(QStringLiteral(","));
        regional::setDateSeparator(QStringLiteral("."));
        regional::setShortDateFormat(QStringLiteral("d.M.yyyy"));
        regional::setFormatSettings(regional::FormatSettings::fromValues(
            QStringLiteral("d.M.yyyy"), QStringLiteral("."), QStringLiteral(",")));
        components::startup();
    }
    void TearDown() override { components::shutdown(); }
};

inline const bool kComponentsEnvironment = [] {
    ::testing::AddGlobalTestEnvironment(new ComponentsEnvironment);
    return true;
}();

} // namespace testsupport
