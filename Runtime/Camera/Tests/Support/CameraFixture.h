#pragma once

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Tests/Support/RenderTextureFixture.h"

// The texture classes, the camera class and an empty camera render list; cameras made here draw into a 200 x 100
// render texture unless a test says otherwise, so that their pixel rectangles do not depend on a window.
class CameraTest : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        GetCameraRenderList().Clear();
        m_Target = Produce<RenderTexture>();
        m_Target->SetWidth(200);
        m_Target->SetHeight(100);
    }
    void TearDown() override
    {
        GetCameraRenderList().Clear();
        RenderTextureTest::TearDown();
    }
    void RegisterExtraClasses() override { RegisterCameraClassCallbacks(); }

    // A camera on its own game object at the origin looking down -z; with the target unless asked.
    Camera* MakeCamera(const char* name = "Camera", bool withTarget = true)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, "Transform", "Camera", nullptr);
        Camera* camera = static_cast<Camera*>(gameObject->FindComponentExactClass(Camera::kClassID));
        if (camera && withTarget)
            camera->SetTargetTexture(m_Target);
        return camera;
    }

    RenderTexture* m_Target = nullptr;
};
