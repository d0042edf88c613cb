// Rectangle requests as scripts hand them to the atlas packer: any float sizes and paddings, NaN and infinities
// among them. Insertion always ends, no leaf is returned twice, and every placement of a request with an area lies
// inside the root; of whole-pixel requests, as atlases make, no two placements overlap.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Meshes/PackNode.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace {
struct Placed
{
    float x, y, width, height;
};

bool Overlap(const Placed& a, const Placed& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

float TakeFloat(FuzzInput& input)
{
    float value = 0.0f;
    const size_t count = input.RestSize() < sizeof(float) ? input.RestSize() : sizeof(float);
    std::memcpy(&value, input.Rest(), count);
    input.Skip(count);
    return value;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const float rootSize = float(1 + input.TakeSize(4095));
    const bool alignToFour = input.TakeFlag();
    // Atlases ask for whole pixels; there placements never overlap. Cuts fall on whole pixels, so fractional
    // requests may reach into a neighbour: they are checked for ending, staying inside and single use only.
    const bool wholePixels = input.TakeFlag();
    PackNode root(0.0f, 0.0f, rootSize, rootSize);
    std::set<const PackNode*> returned;
    std::vector<Placed> placed;
    for (int request = 0; input.RestSize() > 0 && request < 2000; ++request) {
        float width = TakeFloat(input);
        float height = TakeFloat(input);
        if (wholePixels) {
            width = std::isfinite(width) ? float(std::fmod(std::fabs(std::trunc(width)), 4097.0f)) : width;
            height = std::isfinite(height) ? float(std::fmod(std::fabs(std::trunc(height)), 4097.0f)) : height;
        }
        const float padding = float(input.TakeSize(8));
        const PackNode* node = root.Insert(width, height, padding, alignToFour);
        if (!node)
            continue;
        if (!returned.insert(node).second || !node->used)
            std::abort();
        // An empty request may take an empty leaf past a cut rounded up to four; it occupies nothing.
        if (!(width > 0.0f && height > 0.0f))
            continue;
        // The node may be up to half a pixel smaller than the request; its own rectangle must stay inside.
        const Placed here{node->x, node->y, node->width, node->height};
        if (here.x < 0 || here.y < 0 || here.x + here.width > rootSize || here.y + here.height > rootSize)
            std::abort();
        if (!wholePixels)
            continue;
        for (const Placed& other : placed)
            if (Overlap(here, other))
                std::abort();
        placed.push_back(here);
    }
    return 0;
}
