#pragma once

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Tests/Support/TextureFixture.h"
#include "Runtime/Textures/Texture2D.h"

// Linear colour space (settings and device both allow it) while it lives, then no colour space sources again.
struct LinearColorSpaceScope
{
    static int LinearSettings() { return kLinearColorSpace; }
    static bool SupportsLinear() { return true; }
    LinearColorSpaceScope() { SetColorSpaceSources({&LinearSettings, &SupportsLinear}); }
    ~LinearColorSpaceScope() { SetColorSpaceSources(ColorSpaceSources()); }
    LinearColorSpaceScope(const LinearColorSpaceScope&) = delete;
    LinearColorSpaceScope& operator=(const LinearColorSpaceScope&) = delete;
};

// The texture classes, the light class (initialised: the renamed field and the transform handler), a message
// handler and a light registry.
class LightTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        CreateLightRegistry();
        CreateMessageHandler();
        Light::InitializeClass();
        FinishMessageRegistration();
    }
    void TearDown() override
    {
        TextureTest::TearDown();
        DestroyMessageHandler();
        DestroyLightRegistry();
        GetRenamedFieldRegistry().Clear();
    }
    void RegisterExtraClasses() override { RegisterLightClassCallbacks(); }

    // A light on its own active game object at the origin.
    Light* MakeLight(const char* name = "Light")
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, "Transform", "Light", nullptr);
        return gameObject ? static_cast<Light*>(gameObject->FindComponentExactClass(Light::kClassID)) : nullptr;
    }

    Texture2D* MakeTexture2D(int width, int height)
    {
        Texture2D* texture = Produce<Texture2D>();
        texture->InitTexture(width, height, kTexFormatRGBA32, 0);
        return texture;
    }

    Cubemap* MakeCubemap(int size)
    {
        Cubemap* cubemap = Produce<Cubemap>();
        cubemap->InitTexture(size, size, kTexFormatRGBA32, 0);
        return cubemap;
    }
};
