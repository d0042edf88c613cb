#pragma once

#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLCallRecorder.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLTestContext.h"
#include "Runtime/GfxDevice/GpuCaps.h"

#include <gtest/gtest.h>

// A desktop 4.5 context with an initialised wrapper whose cache is on.
class GLApiFixture : public testing::Test
{
protected:
    static constexpr int kLevel = 13;

    void SetUp() override
    {
        GetGpuCaps().Initialize();
        ASSERT_TRUE(m_Context.IsValid()) << m_Context.Error();
        ASSERT_TRUE(api.Init(kLevel));
        api.InvalidateState(defaults);
    }

    GLTestContext m_Context{kLevel};

public:
    GLApi api;
    GLDefaultObjects defaults;
};

// A context and an initialised wrapper at one level (cache still off), for tests that walk several levels.
class GLApiAtLevel
{
public:
    explicit GLApiAtLevel(int level) : m_Context(ResetCapabilities(level))
    {
        m_Ready = m_Context.IsValid() && api.Init(level);
    }

    bool IsReady() const { return m_Ready; }
    std::string Error() const { return m_Context.Error(); }

private:
    static int ResetCapabilities(int level)
    {
        GetGpuCaps().Initialize();
        return level;
    }

    GLTestContext m_Context;
    bool m_Ready = false;

public:
    GLApi api;
};
