#include "Runtime/Textures/Cubemap.h"

#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Textures/Texture2DTransfer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Face adjacency follows from where each face sits on the unit cube. Faces are +X, -X, +Y, -Y, +Z, -Z; on a face,
// s runs with x (left to right) and t with y (top to bottom), both -1..1, and the face's direction is
//   +X (1, -t, -s)   -X (-1, -t, s)   +Y (s, 1, t)   -Y (s, -1, -t)   +Z (s, -t, 1)   -Z (-s, -t, -1).
// The neighbour across an edge is the face a direction just beyond that edge falls on.
struct CubeDirection
{
    float v[3];
};

CubeDirection CubeFaceDirection(int face, float s, float t)
{
    switch (face) {
    case 0:
        return {{1, -t, -s}};
    case 1:
        return {{-1, -t, s}};
    case 2:
        return {{s, 1, t}};
    case 3:
        return {{s, -1, -t}};
    case 4:
        return {{s, -t, 1}};
    default:
        return {{-s, -t, -1}};
    }
}

int CubeFaceOfDirection(const CubeDirection& d)
{
    const float ax = std::fabs(d.v[0]), ay = std::fabs(d.v[1]), az = std::fabs(d.v[2]);
    if (ax >= ay && ax >= az)
        return d.v[0] > 0 ? 0 : 1;
    if (ay >= az)
        return d.v[1] > 0 ? 2 : 3;
    return d.v[2] > 0 ? 4 : 5;
}

// The (s, t) of a direction on the given face (the inverse of CubeFaceDirection).
void CubeFaceCoords(int face, const CubeDirection& d, float& s, float& t)
{
    const int axis = face / 2;
    const float m = std::fabs(d.v[axis]);
    switch (face) {
    case 0:
        s = -d.v[2] / m;
        t = -d.v[1] / m;
        break;
    case 1:
        s = d.v[2] / m;
        t = -d.v[1] / m;
        break;
    case 2:
        s = d.v[0] / m;
        t = d.v[2] / m;
        break;
    case 3:
        s = d.v[0] / m;
        t = -d.v[2] / m;
        break;
    case 4:
        s = d.v[0] / m;
        t = -d.v[1] / m;
        break;
    default:
        s = -d.v[0] / m;
        t = -d.v[1] / m;
        break;
    }
}

struct CubeTexel
{
    int face, x, y;
};

// The texel across edge `edge` (0 left, 1 right, 2 top, 3 bottom) of the face at `distance` texels from the edge,
// opposite the texel at `along` texels along it.
CubeTexel CubeEdgeNeighbour(int face, int edge, int along, int distance, int size)
{
    const float centre = (float(along) + 0.5f) * 2.0f / float(size) - 1.0f;
    const float side = (edge == 0 || edge == 2) ? -1.0f : 1.0f;
    const float beyond = side * (1.0f + 1.0f / float(size));
    const bool horizontal = edge < 2;
    const CubeDirection onEdge =
        horizontal ? CubeFaceDirection(face, side, centre) : CubeFaceDirection(face, centre, side);
    const int neighbour = CubeFaceOfDirection(horizontal ? CubeFaceDirection(face, beyond, centre)
                                                         : CubeFaceDirection(face, centre, beyond));
    // On the neighbour the shared edge point has one coordinate at exactly -1 or 1.
    float s, t;
    CubeFaceCoords(neighbour, onEdge, s, t);
    const auto texel = [size](float c) {
        return std::clamp(int(std::floor((c + 1.0f) * 0.5f * float(size))), 0, size - 1);
    };
    const auto inward = [size, distance](float c) { return c < 0 ? distance : size - 1 - distance; };
    if (std::fabs(s) > std::fabs(t))
        return {neighbour, inward(s), texel(t)};
    return {neighbour, texel(s), inward(t)};
}
} // namespace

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

void Cubemap::SmoothEdges(int width)
{
    if (width <= 0 || !m_TexData || m_TexData->GetImageCount() != 6 || !CanReadWriteTexels(m_TexData->GetFormat()))
        return;
    const int size = m_TexData->GetWidth();
    const int format = m_TexData->GetFormat();
    const size_t faceTexels = size_t(size) * size_t(size);
    // Every blend reads the faces as they were before smoothing, so both sides of a seam meet in the middle.
    std::vector<ColorRGBAf> original(faceTexels * 6);
    for (int face = 0; face < 6; ++face)
        ReadTexelsAsFloat(m_TexData->GetLevelData(face, 0), format, original.data() + faceTexels * face, faceTexels);
    const auto at = [&](const CubeTexel& c) { return original[faceTexels * c.face + size_t(c.y) * size + c.x]; };
    std::vector<ColorRGBAf> smoothed(faceTexels);
    UnshareTextureData();
    for (int face = 0; face < 6; ++face) {
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const ColorRGBAf self = at({face, x, y});
                ColorRGBAf result = self;
                const int distances[4] = {x, size - 1 - x, y, size - 1 - y};
                for (int edge = 0; edge < 4; ++edge) {
                    if (distances[edge] >= width)
                        continue;
                    const float weight = 0.5f * (1.0f - float(distances[edge]) / float(width));
                    const ColorRGBAf other = at(CubeEdgeNeighbour(face, edge, edge < 2 ? y : x, distances[edge], size));
                    result.r += (other.r - self.r) * weight;
                    result.g += (other.g - self.g) * weight;
                    result.b += (other.b - self.b) * weight;
                    result.a += (other.a - self.a) * weight;
                }
                smoothed[size_t(y) * size + x] = result;
            }
        }
        WriteTexelsFromFloat(smoothed.data(), format, m_TexData->GetLevelData(face, 0), faceTexels);
    }
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Cubemap)
