#pragma once

// The built sample's first scene loaded as the player loads it, with the animation classes and the director: the
// gate carries an Animator playing "GateController" (the "Bar" child moved by a position curve).
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Loading/Tests/Support/SceneLoadFixture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/MeshRenderer.h"

#include <filesystem>
#include <string>

class GateSceneTest : public SceneLoadTest
{
protected:
    void SetUp() override
    {
        SceneLoadTest::SetUp();
        CreateDirectorManager();
        for (const char* file : {"level0", "sharedassets0.assets", "sharedassets0.resource"})
            std::filesystem::copy_file(std::filesystem::path(ORBEL_SAMPLE_DATA) / file,
                                       std::filesystem::path(m_Folder.Path()) / file);
    }

    void TearDown() override
    {
        DestroyDirectorManager();
        SceneLoadTest::TearDown();
    }

    void RecordMoreClassCallbacks() override
    {
        SceneLoadTest::RecordMoreClassCallbacks();
        RegisterMeshRendererClassCallbacks();
        RegisterAnimationClasses();
    }

    // The gate's Animator, awake.
    Animator* LoadGateAnimator()
    {
        Scene* scene = LoadNow("level0", "sharedassets0.assets", 0, kLoadScenePlayerStart);
        if (!scene)
            return nullptr;
        GameObject* gate = nullptr;
        scene->ForEachRoot([&gate](Transform& root) {
            if (root.GetGameObject().GetName() == std::string("Gate"))
                gate = &root.GetGameObject();
        });
        if (!gate)
            return nullptr;
        return static_cast<Animator*>(gate->FindComponentExactClass(Animator::kClassID));
    }
};
