// An image of up to 64 x 64 pixels and the tracer's arguments from the input: every outline point must lie within
// the image's corners and every triangle index below the vertex count.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Meshes/SpriteMeshGenerator.h"

#include <cstdlib>
#include <vector>

namespace {
void Check(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const int width = int(input.TakeSize(63)) + 1;
    const int height = int(input.TakeSize(63)) + 1;
    // -1 (automatic) or 0..1 in steps.
    const size_t amountStep = input.TakeSize(10);
    const float amount = amountStep == 10 ? -1.0f : float(amountStep) / 9.0f;
    const uint8_t tolerance = uint8_t(input.TakeSize(255));
    const bool holes = input.TakeFlag();
    const int extrude = int(input.TakeSize(40));
    // One byte of alpha per pixel, repeated when the input runs short.
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4, 0);
    const uint8_t* alpha = input.Rest();
    const size_t alphaCount = input.RestSize();
    for (size_t i = 0; alphaCount > 0 && i < size_t(width) * size_t(height); ++i)
        rgba[i * 4 + 3] = alpha[i % alphaCount];

    SpriteMeshGenerator generator;
    generator.MakeShape(rgba.data(), width, height, amount, tolerance, holes, extrude, 1.0f, 1);
    for (size_t k = 0; k < generator.GetPathCount(); ++k)
        for (const Vector2f& point : generator.GetPath(k))
            Check(point.x >= 0.0f && point.x <= float(width) && point.y >= 0.0f && point.y <= float(height));
    std::vector<Vector2f> vertices;
    std::vector<uint16_t> indices;
    generator.Triangulate(vertices, indices, true);
    Check(indices.size() % 3 == 0);
    for (uint16_t index : indices)
        Check(index < vertices.size());
    return 0;
}
