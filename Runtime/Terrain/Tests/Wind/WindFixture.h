#pragma once

#include "Runtime/Culling/LODGroupRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/SpeedTreeLocalWind.h"
#include "Runtime/Terrain/Tests/Trees/TreeFixture.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/Wind/WindZone.h"

#include <cmath>

// Trees, wind zones and the local-wind manager, with the clock the test advances.
class TreeWindTest : public TreeTest
{
protected:
    void SetUp() override
    {
        // LOD groups claim their renderers only with the process's registry.
        CreateProcessLODGroupRegistry();
        TreeTest::SetUp();
        CreateMessageHandler();
        ::Tree::InitializeClass();
        FinishMessageRegistration();
        WindZoneList::Initialize();
        SpeedTreeLocalWindManager::Initialize();
    }
    void TearDown() override
    {
        TreeTest::TearDown();
        DestroyMessageHandler();
        SpeedTreeLocalWindManager::Cleanup();
        WindZoneList::Cleanup();
    }

    static SpeedTreeLocalWindManager& Manager() { return *SpeedTreeLocalWindManager::Get(); }

    // The start of a frame at time t: the clock, then the wind slot's advance.
    void Frame(float t)
    {
        clock.SetAll(t);
        Manager().UpdateWinds(t);
    }

    // A loaded wind asset whose oscillations all run at speed 1 and whose responses take the given seconds.
    SpeedTreeWindAsset* MakeAsset(float response = 0.001f)
    {
        auto* asset = Produce<SpeedTreeWindAsset>();
        SParams& params = asset->m_Wind.m_Parameters.m_sParams;
        params.m_fStrengthResponse = response;
        params.m_fDirectionResponse = response;
        for (auto& curve : params.m_afOscillations)
            for (float& sample : curve)
                sample = 1.0f;
        asset->AwakeAfterLoad(0);
        return asset;
    }

    static WindZone& ZoneOf(GameObject& object)
    {
        return *static_cast<WindZone*>(object.FindComponentExactClass(WindZone::kClassID));
    }

    // A directional zone blowing towards world +x with the strength.
    WindZone& MakeBreeze(float strength)
    {
        GameObject& object = *CreateGameObjectWithComponents("Breeze", "Transform", "WindZone", nullptr);
        object.QueryTransform()->SetRotation(Quaternionf(0, std::sin(kPi * 0.25f), 0, std::cos(kPi * 0.25f)));
        WindZone& zone = ZoneOf(object);
        zone.m_WindMain = strength;
        return zone;
    }

    WindZone& MakeSphere(const Vector3f& position, float radius, float strength)
    {
        GameObject& object = *CreateGameObjectWithComponents("Gust", "Transform", "WindZone", nullptr);
        object.QueryTransform()->SetPosition(position);
        WindZone& zone = ZoneOf(object);
        zone.m_Mode = WindZone::kSpherical;
        zone.m_Radius = radius;
        zone.m_WindMain = strength;
        return zone;
    }

    // A material asking for wind at the quality (no "_WindQuality" at all when negative).
    Material* MakeWindMaterial(float quality)
    {
        Material* material = MakeMaterial(false);
        if (quality >= 0.0f)
            material->m_SavedProperties.m_Floats[FastPropertyName("_WindQuality")] = quality;
        return material;
    }

    // A cube renderer with a tree, turned by yaw radians about y.
    ::Tree& MakeTree(float yaw, const Vector3f& position = Vector3f(4, 0, 4))
    {
        GameObject* object =
            CreateGameObjectWithComponents("Oak", "Transform", "MeshFilter", "MeshRenderer", "Tree", nullptr);
        Mesh* cube = MakeMesh(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
        static_cast<MeshFilter*>(object->FindComponentExactClass(MeshFilter::kClassID))
            ->SetSharedMesh(PPtr<Mesh>(cube->GetInstanceID()));
        object->QueryTransform()->SetPosition(position);
        object->QueryTransform()->SetRotation(Quaternionf(0, std::sin(yaw * 0.5f), 0, std::cos(yaw * 0.5f)));
        return *static_cast<::Tree*>(object->FindComponentExactClass(::Tree::kClassID));
    }

    static Renderer& AnyRendererOf(::Tree& tree)
    {
        return *static_cast<Renderer*>(tree.GetGameObjectPtr()->FindComponentDerivedFrom(Renderer::kClassID));
    }

    static MeshRenderer& RendererOf(::Tree& tree)
    {
        return *static_cast<MeshRenderer*>(tree.GetGameObjectPtr()->FindComponentExactClass(MeshRenderer::kClassID));
    }

    static void Render(::Tree& tree)
    {
        MessageData data;
        tree.GetGameObjectPtr()->SendMessage(kOnWillRenderObject, data);
    }

    // The uploaded "_Wind", after sending the render callback as the camera's culling does.
    static Vector4f RenderAndReadWind(::Tree& tree)
    {
        Render(tree);
        const ShaderPropertySheet* sheet = RendererOf(tree).GetPropertyBlock();
        EXPECT_NE(nullptr, sheet);
        if (!sheet)
            return Vector4f(NAN, NAN, NAN, NAN);
        EXPECT_EQ(1, sheet->GetPropertyCount()) << "the sheet is cleared first";
        const int index = sheet->FindProperty(FastPropertyName("_Wind"), kShaderPropVector);
        EXPECT_GE(index, 0);
        return index >= 0 ? sheet->GetVectorAt(index) : Vector4f(NAN, NAN, NAN, NAN);
    }
};
