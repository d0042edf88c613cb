#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/ComputeBuffer.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLShaderLayerFixture.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Tests/Support/GLComputeShaders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace {
constexpr const char* kDoubler = R"(#version 430
layout(local_size_x = 16) in;
layout(std430, binding = 0) buffer _Values { float values[]; };
uniform float _Scale;
uniform mat4 _Matrix;
void main() {
    uint i = gl_GlobalInvocationID.x;
    values[i] = values[i] * _Scale + _Matrix[3][3] - 1.0;
}
)";

// Compiles, but the called function is never defined: linking fails.
constexpr const char* kUnlinkable = R"(#version 430
layout(local_size_x = 1) in;
layout(std430, binding = 0) buffer _Values { float values[]; };
float Missing(float value);
void main() { values[0] = Missing(values[0]); }
)";

class GlslCompute : public GLShaderLayerFixture
{
protected:
    void SetUp() override
    {
        GLShaderLayerFixture::SetUp();
        if (!GetGpuCaps().hasComputeShader)
            GTEST_SKIP() << "no compute on this context";
        m_Shaders.emplace();
    }
    void TearDown() override
    {
        m_Shaders.reset();
        GLShaderLayerFixture::TearDown();
    }

    ComputeShader* Make(const char* code) { return m_Shaders->Make(code); }
    std::optional<GLComputeShaders> m_Shaders;
};

FastPropertyName Named(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}
} // namespace

TEST_F(GlslCompute, ADispatchDoublesTheBufferAndValuesOfTheWrongSizeAreRefused)
{
    ComputeShader* shader = Make(kDoubler);
    ASSERT_EQ(shader->GetKernelCount(), 1);
    ASSERT_NE(shader->GetKernelState(0)->program, nullptr);
    EXPECT_EQ(shader->FindKernel(Named("CSMain")), 0);

    ComputeBuffer buffer(16, 4, 0);
    std::vector<float> values(16);
    std::iota(values.begin(), values.end(), 0.0f);
    buffer.SetData(values.data(), values.size() * sizeof(float));
    const float scale = 2.0f;
    shader->SetValueParam(Named("_Scale"), sizeof(scale), &scale);
    float identity[16] = {};
    for (int i = 0; i < 4; ++i)
        identity[i * 5] = 1.0f;
    shader->SetValueParam(Named("_Matrix"), sizeof(identity), identity);
    {
        // 48 bytes are 12 of the 16 floats: refused, the identity stays.
        ReportCapture capture;
        float wrong[12] = {};
        shader->SetValueParam(Named("_Matrix"), sizeof(wrong), wrong);
        EXPECT_TRUE(capture.Contains("ComputeShader: Trying to set uniform with 12 elements whereas 16 were expected. "
                                     "Could not set uniform.\n"))
            << capture.Finish();
    }
    shader->SetBufferParam(0, Named("_Values"), buffer.GetBufferHandle());
    shader->Dispatch(0, 1, 1, 1);

    std::vector<float> back(20, -1.0f);
    buffer.GetData(back.data(), back.size() * sizeof(float));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(back[size_t(i)], 2.0f * float(i)) << i;
    EXPECT_EQ(back[16], -1.0f) << "the tail past the buffer is kept";
}

TEST_F(GlslCompute, AProgramThatFailsToLinkLeavesAnInvalidKernel)
{
    ReportCapture capture;
    ComputeShader* shader = Make(kUnlinkable);
    ASSERT_EQ(shader->GetKernelCount(), 1);
    shader->Dispatch(0, 1, 1, 1);
    EXPECT_TRUE(capture.Contains("ERROR: Unable to link compute shader!")) << capture.Finish();
    EXPECT_TRUE(capture.Contains("Kernel at index (0) is invalid"));
}

TEST_F(GlslCompute, BuffersBeyondTheLimitGetNoStorageAndCountersStayInsideTheDestination)
{
    const uint64_t limit = m_Device->GetMaxComputeBufferSize();
    ReportCapture capture;
    ComputeBuffer huge(uint32_t(limit / 4 + 1), 4, 0);
    EXPECT_TRUE(capture.Contains("is larger than this device allows")) << capture.Finish();
    EXPECT_EQ(m_Device->GetComputeBufferMap().count(huge.GetBufferHandle()), 0u);
    std::vector<uint8_t> bytes(16, 7);
    huge.SetData(bytes.data(), bytes.size()); // moves nothing, no crash
    huge.GetData(bytes.data(), bytes.size());
    EXPECT_EQ(bytes[0], 7);

    ComputeBuffer counter(4, 4, kComputeBufferCounter);
    ComputeBuffer destination(2, 4, 0);
    const uint32_t marker[2] = {0xAAAAAAAAu, 0xBBBBBBBBu};
    destination.SetData(marker, sizeof(marker));
    for (uint32_t offset : {4u, 8u, 0xFFFFFFFCu})
        ComputeBuffer::CopyCount(&counter, &destination, offset);
    uint32_t back[2] = {};
    destination.GetData(back, sizeof(back));
    EXPECT_EQ(back[0], 0xAAAAAAAAu);
    EXPECT_EQ(back[1], 0u) << "the zeroed counter lands at 4; 8 and past the end are refused";
}
