#pragma once

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"
#include "Runtime/Serialize/TransferFlags.h"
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

    // Writes the object plainly and byte-swapped, reads each form into a fresh object of its class and the plain one
    // once more through the object's own type tree; check(read object) runs after each read.
    template <typename T, typename Check> void ReadBackInEveryTransferMode(T& original, Check check)
    {
        dynamic_array<uint8_t> plain(kMemTempAlloc);
        dynamic_array<uint8_t> swapped(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToBuffer(original, plain));
        ASSERT_TRUE(WriteObjectToBuffer(original, swapped, kSwapByteOrder));
        TypeTree tree;
        GenerateTypeTree(original, tree);
        for (int mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE(mode);
            T* read = Produce<T>();
            if (mode == 0)
                ASSERT_TRUE(ReadObjectFromBuffer(*read, plain));
            else if (mode == 1)
                ASSERT_TRUE(ReadSwappedObjectFromBuffer(*read, swapped, kSwapByteOrder));
            else
                ASSERT_TRUE(ReadObjectWithTypeTree(*read, tree, plain));
            check(*read);
        }
    }
};
