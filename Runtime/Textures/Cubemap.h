#pragma once

#include "Runtime/Textures/Texture2D.h"

// A cube map (class 89): six square power-of-two faces, each a 2D image with its mip levels.
class Cubemap : public Texture2D
{
public:
    static constexpr int kClassID = 89;

    Cubemap(int label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer) { Texture2D::Transfer(transfer); }
    static void RegisterClass();

    // A new cube map of size x size texels (as the script constructor makes it), or null with the refusal
    // reported: a refused one leaves no object and no registered texture behind.
    static Cubemap* Create(int size, int format, bool mipmaps);

    int GetDimension() const override { return kTexDimCube; }
    // Refuses sizes that are not powers of two ("Texture has non-power of two size") or not square ("Cubemap faces
    // must be square"); otherwise six images.
    bool InitTexture(int width, int height, int format, int flags = kMipmapMask, int imageCount = 6, int mipCount = -1,
                     intptr_t nativeTexture = 0) override;
    // Blends level 0 of each face with the neighbouring face across each edge over the given width in texels, so
    // that seams fade: half and half at the edge, nothing from the width inwards. Needs readable texel formats;
    // uploading is left to Apply.
    void SmoothEdges(int width);
};
