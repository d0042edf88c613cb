#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/IMGUI/Tests/Support/ImmediateRecordingDevice.h"
#include "Runtime/Renderers/GUI/GUITexture.h"

#include <gtest/gtest.h>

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
