#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/IMGUI/GUITexture.h"
#include "Runtime/IMGUI/Tests/Support/ImmediateRecordingDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(GUITexture, ADownwardRectangleHangsTheImageFromItsTopEdgeInTheColour)
{
    ImmediateRecordingDevice device;
    DrawGUITexture(device, Rectf(94.0f, 54.0f, 32.0f, -24.0f), 9, Rectf(0.0f, 0.0f, 1.0f, 1.0f),
                   PackedColor32(128, 128, 128, 128));
    EXPECT_EQ(device.immediate, (std::vector<std::string>{"begin 2", "color 128 128 128 128", "94,54 uv 0,1",
                                                          "94,30 uv 0,0", "126,30 uv 1,0", "126,54 uv 1,1", "end"}));
    ASSERT_FALSE(device.GetCalls().empty());
    EXPECT_NE(device.GetCalls().front().find("SetTextures"), std::string::npos);
}

TEST(GUITexture, TheScreenPixelMatrixMapsPixelsOntoTheTarget)
{
    for (const bool halfTexel : {false, true}) {
        GpuCaps caps;
        caps.usesHalfTexelOffset = halfTexel;
        ImmediateRecordingDevice device(&caps);
        const float width = static_cast<float>(device.GetCurrentTargetWidth());
        const float height = static_cast<float>(device.GetCurrentTargetHeight());
        ASSERT_EQ(width, 800.0f);
        LoadScreenPixelMatrix(device);
        const Matrix4x4f& projection = device.GetProjectionMatrix();
        // The target's far corner lands on the clip-space corner, shifted half a pixel where the device needs it.
        const Vector3f corner = projection.MultiplyPoint3(Vector3f(width, height, 0.0f));
        const float shiftX = halfTexel ? 1.0f / width : 0.0f;
        EXPECT_NEAR(corner.x, 1.0f - shiftX, 1e-4f) << halfTexel;
        EXPECT_NEAR(corner.y, 1.0f + (halfTexel ? 1.0f / height : 0.0f), 1e-4f) << halfTexel;
    }
}
