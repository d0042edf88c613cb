#pragma once

#include "Runtime/Culling/SceneCulling.h"
#include "Runtime/Foundation/Math/FrustumGeometry.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Lights/LightCulling.h"
#include "Runtime/Lights/Tests/Support/LightFixture.h"
#include "Runtime/Objects/DestroyObject.h"

// Registered lights and one camera at the origin looking along +z (60 degrees, square, near 0.3, far 100, shadow
// distance 40) whose culling planes are the frustum's unless a test replaces them.
class LightCullingTest : public LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        Matrix4x4f projection, view;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
        view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        MultiplyMatrices4x4(&projection, &view, &m_Parameters.worldToClip);
        m_Parameters.position = Vector3f(0.0f, 0.0f, 0.0f);
        m_Parameters.forward = Vector3f(0.0f, 0.0f, 1.0f);
        m_Parameters.cameraNear = 0.3f;
        m_Parameters.cameraFar = 100.0f;
        m_Parameters.nearClip = 0.3f;
        m_Parameters.shadowDistance = 40.0f;
        Plane planes[kFrustumPlaneCount];
        ExtractProjectionPlanes(m_Parameters.worldToClip, planes);
        SetCullingPlanes(m_Input, planes, kFrustumPlaneCount);
    }
    void TearDown() override
    {
        ReleaseActiveLights(m_Active);
        LightTest::TearDown();
    }

    // A white light of intensity 1 and range 10 at the position; spot lights point along +z.
    Light* AddLight(int type, const Vector3f& position = Vector3f(0.0f, 0.0f, 10.0f), float intensity = 1.0f)
    {
        Light* light = MakeLight();
        Transform* transform =
            static_cast<Transform*>(light->GetGameObjectPtr()->FindComponentExactClass(Transform::kClassID));
        transform->SetPosition(position);
        light->SetType(type);
        light->SetColor(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
        light->SetIntensity(intensity);
        light->SetRange(10.0f);
        return light;
    }
    void RemoveLight(Light* light) { DestroyObjectWithChecks(light->GetGameObjectPtr()); }

    // Only the plane x >= 0 culls.
    void CullByOnePlane()
    {
        const Plane plane(Vector3f(1.0f, 0.0f, 0.0f), 0.0f);
        SetCullingPlanes(m_Input, &plane, 1);
    }

    void Cull() { CullLightsForCamera(m_Input, m_Parameters, JobTicket(), m_Active, m_Spheres); }

    const ActiveLight* FindRecord(const Light* light) const
    {
        for (const ActiveLight& record : m_Active.lights)
            if (record.state == &light->GetState())
                return &record;
        return nullptr;
    }

    CameraCullingParameters m_Parameters;
    CameraCullingInput m_Input;
    ActiveLights m_Active;
    dynamic_array<Vector4f> m_Spheres;
};
