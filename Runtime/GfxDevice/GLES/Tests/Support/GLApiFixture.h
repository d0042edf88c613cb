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
