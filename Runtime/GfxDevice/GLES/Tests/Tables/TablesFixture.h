#pragma once

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"

#include <gtest/gtest.h>

// The player's start-up run (once per program), so that the report-once set exists; each case starts with it
// empty.
class GLTablesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RunStartupCreateCallbacks();
        ClearReportedMessagesOnce();
    }
    void TearDown() override { ClearReportedMessagesOnce(); }
};
