#include "Runtime/Renderers/Sprites/SpriteOutline.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Meshes/SpriteMeshGenerator.h"
#include "Runtime/Renderers/Sprites/Sprite.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureImageData.h"

#include <sparsehash/dense_hash_set>

#include <algorithm>
#include <cmath>

namespace sprite_outline_detail {
constexpr char kUnreadablePixels[] = "Sprite outline generation failed - could not read texture pixel data. Did you "
                                     "forget to make the texture readable?";

// Default values matter: the hash set copies its default-made keys before they are set.
struct MeshEdge
{
    int a = 0, b = 0;
    mutable int uses = 0;
};

struct MeshEdgeHash
{
    size_t operator()(const MeshEdge& e) const
    {
        return (size_t(uint32_t(std::min(e.a, e.b))) << 16) | size_t(uint32_t(std::max(e.a, e.b)));
    }
};

struct MeshEdgeEqual
{
    bool operator()(const MeshEdge& l, const MeshEdge& r) const
    {
        return (l.a == r.a && l.b == r.b) || (l.a == r.b && l.b == r.a);
    }
};

bool ReadRegion(const Texture2D& texture, int x0, int y0, int w, int h, std::vector<uint8_t>& rgba)
{
    const TextureImageData* data = texture.GetImageData();
    if (!texture.IsReadable() || data == nullptr)
        return false;
    const int width = data->GetLevelWidth(0), height = data->GetLevelHeight(0);
    std::vector<PackedColor32> pixels(size_t(width) * size_t(height));
    if (pixels.empty() || !texture.GetPixels32Block(0, 0, width, height, 0, pixels.data()))
        return false;
    rgba.resize(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const PackedColor32& c = pixels[size_t(x0 + x) + size_t(y0 + y) * size_t(width)];
            uint8_t* out = &rgba[(size_t(x) + size_t(y) * size_t(w)) * 4];
            out[0] = c.r;
            out[1] = c.g;
            out[2] = c.b;
            out[3] = c.a;
        }
    }
    return true;
}
} // namespace sprite_outline_detail

using namespace sprite_outline_detail;

bool ClampSpritePixelRegion(int textureWidth, int textureHeight, const Rectf& rect, int& x0, int& y0, int& x1, int& y1)
{
    const double fx0 = std::floor(double(rect.x)), fy0 = std::floor(double(rect.y));
    const double fx1 = std::ceil(double(rect.x) + rect.width), fy1 = std::ceil(double(rect.y) + rect.height);
    // NaN fails every comparison, so the test is written to accept only what is in range.
    if (!(fx0 >= 0.0 && fy0 >= 0.0 && fx1 <= double(textureWidth) + 1.0 && fy1 <= double(textureHeight) + 1.0))
        return false;
    x0 = int(fx0);
    y0 = int(fy0);
    x1 = std::min(int(fx1), textureWidth);
    y1 = std::min(int(fy1), textureHeight);
    return true;
}

float SpriteOutlineAmount(float detail)
{
    return detail >= 0.0f ? 1.0f - std::min(detail, 1.0f) : detail;
}

int SpriteOutlineExtrude(uint32_t extrude)
{
    return int(std::clamp<uint32_t>(extrude, 1, 32));
}

void GenerateSpriteOutline(const SpriteOutlineRequest& request)
{
    if (request.texture == nullptr)
        return;
    const TextureImageData* data = request.texture->GetImageData();
    const int textureWidth = data ? data->GetLevelWidth(0) : request.texture->GetWidth();
    const int textureHeight = data ? data->GetLevelHeight(0) : request.texture->GetHeight();
    int x0, y0, x1, y1;
    if (!ClampSpritePixelRegion(textureWidth, textureHeight, request.rect, x0, y0, x1, y1))
        return;
    const int w = x1 - x0, h = y1 - y0;
    const float px = request.offset.x + float(w) / 2 - (request.rect.x - float(x0));
    const float py = request.offset.y + float(h) / 2 - (request.rect.y - float(y0));
    const float p = request.pixelsToUnits;
    if (request.uvTransform)
        *request.uvTransform = Vector4f(p, request.rect.x + px, p, request.rect.y + py);

    SpriteMeshGenerator generator;
    if (request.useGivenPaths && request.paths && !request.paths->empty()) {
        std::vector<OutlinePath>& paths = generator.GetPaths();
        paths.resize(request.paths->size());
        for (size_t k = 0; k < paths.size(); ++k) {
            for (const Vector2f& point : (*request.paths)[k]) {
                OutlineVertex v;
                v.position = Vector2f(point.x + float(w) / 2, point.y + float(h) / 2);
                paths[k].vertices.push_back(v);
            }
            paths[k].SetSizeAndBounds(w, h);
        }
    } else {
        std::vector<uint8_t> rgba;
        if (w <= 0 || h <= 0 || !ReadRegion(*request.texture, x0, y0, w, h, rgba)) {
            ReportMessage(kUnreadablePixels, 0, "", __LINE__, kReportError, request.texture->GetInstanceID());
            return;
        }
        generator.MakeShape(rgba.data(), w, h, SpriteOutlineAmount(request.detail), request.alphaTolerance,
                            request.holes, SpriteOutlineExtrude(request.extrude), 1.0f, request.option);
        if (request.paths) {
            request.paths->resize(generator.GetPathCount());
            for (size_t k = 0; k < generator.GetPathCount(); ++k) {
                std::vector<Vector2f> path = generator.GetPath(k);
                for (Vector2f& point : path)
                    point -= Vector2f(px, py);
                (*request.paths)[k].swap(path);
            }
        }
    }

    if (request.vertices && request.indices) {
        std::vector<Vector2f> points;
        std::vector<uint16_t> triangles;
        generator.Triangulate(points, triangles, !request.useGivenPaths);
        if (!triangles.empty()) {
            // Reversed: the mesh winds the other way from the outline.
            std::reverse(triangles.begin(), triangles.end());
            request.indices->assign(triangles.data(), triangles.data() + triangles.size());
            request.vertices->resize_uninitialized(points.size());
            for (size_t i = 0; i < points.size(); ++i)
                (*request.vertices)[i] =
                    SpriteVertex{{(points[i].x - px) / p, (points[i].y - py) / p, 0.0f}, {0.0f, 0.0f}};
        }
    }
    if (request.coveredRect && !generator.GetBounds(*request.coveredRect))
        *request.coveredRect = Rectf(0.0f, 0.0f, float(w), float(h));
}

void TraceMeshBoundary(const uint16_t* indices, size_t indexCount, const SpriteVertex* vertices, size_t vertexCount,
                       std::vector<Vector2f>& path)
{
    path.clear();
    google::dense_hash_set<MeshEdge, MeshEdgeHash, MeshEdgeEqual> edges;
    edges.set_empty_key(MeshEdge{-1, -1, 0});
    edges.set_deleted_key(MeshEdge{-2, -2, 0});
    for (size_t t = 0; t + 2 < indexCount; t += 3) {
        const int corner[3] = {indices[t], indices[t + 1], indices[t + 2]};
        for (int k = 0; k < 3; ++k) {
            const auto inserted = edges.insert(MeshEdge{corner[k], corner[(k + 1) % 3], 1});
            if (!inserted.second)
                ++inserted.first->uses;
        }
    }
    std::vector<MeshEdge> boundary;
    for (const MeshEdge& edge : edges)
        if (edge.uses == 1)
            boundary.push_back(edge);
    for (size_t i = 1; i < boundary.size(); ++i) {
        for (size_t j = i; j < boundary.size(); ++j) {
            if (boundary[j].a == boundary[i - 1].b) {
                std::swap(boundary[i], boundary[j]);
                break;
            }
        }
    }
    path.reserve(boundary.size());
    for (const MeshEdge& edge : boundary) {
        // Stored meshes are checked on load, but a vertex outside the array is skipped rather than read.
        if (size_t(edge.a) < vertexCount)
            path.push_back(Vector2f(vertices[edge.a].position[0], vertices[edge.a].position[1]));
    }
}

void GenerateFromSprite(Polygon2D& polygon, Sprite& sprite, const Vector2f& offset, float detail,
                        uint8_t alphaTolerance, bool holes)
{
    polygon.SetPathCount(0);
    SpriteOutlinePaths paths;
    sprite.GetPhysicsShape(detail, alphaTolerance, holes, paths, 0);
    polygon.SetPathCount(int(std::min(paths.size(), size_t(INT32_MAX))));
    for (size_t k = 0; k < paths.size(); ++k) {
        if (offset.x != 0.0f || offset.y != 0.0f)
            for (Vector2f& point : paths[k])
                point += offset;
        polygon.SetPath(int(k), paths[k].data(), paths[k].size());
    }
}

void Sprite::GetPhysicsShape(float detail, uint8_t alphaTolerance, bool holes, SpriteOutlinePaths& paths, int extrude)
{
    if (m_IsPolygon) {
        paths.resize(1);
        SpriteGeometry* geometry = m_RD.AcquireGeometry();
        TraceMeshBoundary(geometry->indices.data(), geometry->indices.size(), geometry->vertices.data(),
                          geometry->vertices.size(), paths[0]);
        geometry->Release();
        return;
    }
    SpriteOutlineRequest request;
    request.texture = ResolveTexture();
    request.pixelsToUnits = m_PixelsToUnits;
    request.rect = m_Rect;
    request.offset = m_Offset;
    request.detail = detail;
    request.alphaTolerance = alphaTolerance;
    request.holes = holes;
    request.extrude = extrude < 0 ? m_Extrude : uint32_t(extrude);
    request.useGivenPaths = true;
    request.paths = &paths;
    GenerateSpriteOutline(request);
    for (std::vector<Vector2f>& path : paths)
        for (Vector2f& point : path)
            point = point / m_PixelsToUnits;
}
