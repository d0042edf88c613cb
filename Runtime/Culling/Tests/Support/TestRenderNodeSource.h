#pragma once

#include "Runtime/Culling/RenderNodeSource.h"

#include <vector>

// A renderer stand-in: counts its visibility messages and answers layer and materials from fields.
class TestRenderNodeSource : public RenderNodeSource
{
public:
    TestRenderNodeSource() : RenderNodeSource(kRendererMesh) {}

    void BecameVisible() override { ++becameVisible; }
    void BecameInvisible() override { ++becameInvisible; }
    int GetLayer() const override { return layer; }
    int GetMaterialCount() const override { return static_cast<int>(materials.size()); }
    int GetMaterialInstanceID(int index) const override { return materials[static_cast<size_t>(index)]; }

    int layer = 0;
    std::vector<int> materials;
    int becameVisible = 0;
    int becameInvisible = 0;
};
