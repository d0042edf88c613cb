#pragma once

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Renderers/Renderer.h"

#include <functional>

// A small renderer kind: its local bounds are a field, and it counts its bounds refreshes.
class TestRendererKind : public Renderer
{
public:
    static constexpr int kClassID = 325; // unused by the engine

    TestRendererKind(int label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void UpdateLocalAABB() override
    {
        ++localBoundsUpdates;
        m_LocalAABB = localBounds;
    }

    void UpdateSceneRegistration() override
    {
        Renderer::UpdateSceneRegistration();
        if (onRegistrationUpdate)
            onRegistrationUpdate();
    }

    static void RegisterClass() { RegisterDerivedClass<TestRendererKind, Renderer>("TestRendererKind", false); }

    std::function<void()> onRegistrationUpdate;
    AABB localBounds{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)};
    int localBoundsUpdates = 0;
};
