#include "Runtime/Textures/Cubemap.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Textures/Texture2DTransfer.h"

Cubemap::Cubemap(int label, ObjectCreationMode mode) : Texture2D(label, mode)
{
    m_ImageCount = 6;
}

void Cubemap::RegisterClass()
{
    RegisterDerivedClass<Cubemap, Texture2D>("Cubemap", false);
}

Cubemap* Cubemap::Create(int size, int format, bool mipmaps)
{
    auto* cube = static_cast<Cubemap*>(ProduceObject(kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (cube && !cube->InitTexture(size, size, format, mipmaps ? kMipmapMask : 0)) {
        DeleteObject(cube);
        return nullptr;
    }
    return cube;
}

bool Cubemap::InitTexture(int width, int height, int format, int flags, int, int mipCount, intptr_t nativeTexture)
{
    const auto powerOfTwo = [](int value) { return value > 0 && (value & (value - 1)) == 0; };
    if (!powerOfTwo(width) || !powerOfTwo(height)) {
        ReportTextureError("Texture has non-power of two size");
        return false;
    }
    if (width != height) {
        ReportTextureError("Cubemap faces must be square");
        return false;
    }
    return Texture2D::InitTexture(width, height, format, flags, 6, mipCount, nativeTexture);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Cubemap)
