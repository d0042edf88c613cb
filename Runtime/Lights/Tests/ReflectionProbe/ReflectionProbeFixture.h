#pragma once

#include "Runtime/Lights/ReflectionProbe.h"
#include "Runtime/Lights/ReflectionProbeRegistry.h"
#include "Runtime/Lights/Tests/Support/LightFixture.h"
#include "Runtime/Textures/BuiltinTextures.h"

// The light fixture with the probe class, a probe registry and the built-in textures.
class ReflectionProbeTest : public LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        CreateReflectionProbeRegistry();
        CreateBuiltinTextures();
    }
    void TearDown() override
    {
        SetReflectionProbeCaptureFunctions(ReflectionProbeCaptureFunctions());
        DestroyReflectionProbeRegistry();
        DestroyBuiltinTextures();
        LightTest::TearDown();
    }
    void RegisterExtraClasses() override
    {
        LightTest::RegisterExtraClasses();
        RegisterReflectionProbeClassCallbacks();
    }
    ReflectionProbeRegistry& Registry() { return *GetReflectionProbeRegistry(); }

    // A probe on its own active game object at the position.
    ReflectionProbe* MakeProbe(const Vector3f& position = Vector3f(), const char* name = "Probe")
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, "Transform", "ReflectionProbe", nullptr);
        if (!gameObject)
            return nullptr;
        gameObject->QueryTransform()->SetPosition(position);
        return static_cast<ReflectionProbe*>(gameObject->FindComponentExactClass(ReflectionProbe::kClassID));
    }
};
