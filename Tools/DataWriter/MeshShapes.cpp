#include "Tools/DataWriter/MeshShapes.h"

#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Meshes/Mesh.h"
#include "Tools/DataWriter/DescriptionKeys.h"
#include "Tools/DataWriter/DescriptionMembers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace {
struct Shape
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<int32_t> indices;
    // Built with its front faces outward already: the sphere's slivers at the poles give the turning test no
    // reliable direction.
    bool woundOutward = false;
};

// Every triangle turned so that (b - a) x (c - a) points away from a point inside the shape, as the engine's
// own meshes wind their front faces.
void OrientOutward(Shape& shape, const Vector3f& inside)
{
    for (size_t i = 0; i + 2 < shape.indices.size(); i += 3) {
        const Vector3f& a = shape.positions[size_t(shape.indices[i])];
        const Vector3f& b = shape.positions[size_t(shape.indices[i + 1])];
        const Vector3f& c = shape.positions[size_t(shape.indices[i + 2])];
        const Vector3f n = Cross(b - a, c - a);
        const Vector3f out = (a + b + c) * (1.0f / 3.0f) - inside;
        if (Dot(n, out) < 0.0f)
            std::swap(shape.indices[i + 1], shape.indices[i + 2]);
    }
}

Shape Icosahedron()
{
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    Shape shape;
    const float corners[12][3] = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                                  {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    for (const auto& c : corners)
        shape.positions.push_back(Normalize(Vector3f(c[0], c[1], c[2])));
    const int faces[20][3] = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                              {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                              {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (const auto& f : faces)
        shape.indices.insert(shape.indices.end(), {f[0], f[1], f[2]});
    return shape;
}

// Scaled so that every face lies at least 1 from the centre: a light drawn as this sphere then covers every pixel
// within its range, where corners on the unit sphere would cut the faces' middles off.
void EncloseUnitSphere(Shape& shape)
{
    float nearest = 1.0f;
    for (size_t i = 0; i + 2 < shape.indices.size(); i += 3) {
        const Vector3f& a = shape.positions[size_t(shape.indices[i])];
        const Vector3f n = Normalize(Cross(shape.positions[size_t(shape.indices[i + 1])] - a,
                                           shape.positions[size_t(shape.indices[i + 2])] - a));
        nearest = std::min(nearest, std::fabs(Dot(n, a)));
    }
    if (nearest <= 0.0f)
        return;
    for (Vector3f& position : shape.positions)
        position = position * (1.0f / nearest);
}

// Each triangle split in four, the new corners pushed out onto the sphere.
void Subdivide(Shape& shape)
{
    std::map<std::pair<int32_t, int32_t>, int32_t> middles;
    auto middle = [&](int32_t a, int32_t b) {
        const std::pair<int32_t, int32_t> key(std::min(a, b), std::max(a, b));
        auto found = middles.find(key);
        if (found != middles.end())
            return found->second;
        const Vector3f& p = shape.positions[size_t(a)];
        const Vector3f& q = shape.positions[size_t(b)];
        shape.positions.push_back(Normalize(Vector3f(p.x + q.x, p.y + q.y, p.z + q.z)));
        const int32_t index = static_cast<int32_t>(shape.positions.size() - 1);
        middles.emplace(key, index);
        return index;
    };
    std::vector<int32_t> indices;
    for (size_t i = 0; i + 2 < shape.indices.size(); i += 3) {
        const int32_t a = shape.indices[i], b = shape.indices[i + 1], c = shape.indices[i + 2];
        const int32_t ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
        for (const std::array<int32_t, 3>& t : {std::array<int32_t, 3>{a, ab, ca}, std::array<int32_t, 3>{ab, b, bc},
                                                std::array<int32_t, 3>{ca, bc, c}, std::array<int32_t, 3>{ab, bc, ca}})
            indices.insert(indices.end(), t.begin(), t.end());
    }
    shape.indices = std::move(indices);
}

Shape Pyramid()
{
    Shape shape;
    shape.positions = {Vector3f(0, 0, 0), Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, 1, 1),
                       Vector3f(-1, 1, 1)};
    // Four sides and the base (two triangles).
    shape.indices = {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 1, 2, 3, 1, 3, 4};
    return shape;
}

// Twelve sides around the y axis: the base circle of radius 1 at y 0, the apex at y 2 (a tree's crown).
Shape Cone()
{
    constexpr int kSides = 12;
    Shape shape;
    shape.positions.push_back(Vector3f(0, 2, 0));
    shape.positions.push_back(Vector3f(0, 0, 0));
    for (int side = 0; side < kSides; ++side) {
        const float angle = 2.0f * float(M_PI) * float(side) / float(kSides);
        shape.positions.push_back(Vector3f(std::cos(angle), 0, std::sin(angle)));
    }
    for (int32_t side = 0; side < kSides; ++side) {
        const int32_t a = 2 + side, b = 2 + (side + 1) % kSides;
        shape.indices.insert(shape.indices.end(), {0, a, b, 1, b, a});
    }
    return shape;
}

Shape Cube()
{
    Shape shape;
    const float axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& a : axes) {
        const Vector3f n(a[0], a[1], a[2]);
        // Two edges across the face, so that u x v points along n.
        const Vector3f u = std::fabs(n.y) > 0.5f ? Vector3f(n.y, 0, 0) : Vector3f(0, 1, 0);
        const Vector3f v(u.y * n.z - u.z * n.y, u.z * n.x - u.x * n.z, u.x * n.y - u.y * n.x);
        const int32_t first = static_cast<int32_t>(shape.positions.size());
        for (const auto& [su, sv] : {std::pair<float, float>{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
            shape.positions.push_back(Vector3f(0.5f * (n.x + su * u.x + sv * v.x), 0.5f * (n.y + su * u.y + sv * v.y),
                                               0.5f * (n.z + su * u.z + sv * v.z)));
            shape.normals.push_back(n);
        }
        const int32_t quad[6] = {0, 1, 2, 0, 2, 3};
        for (int32_t corner : quad)
            shape.indices.push_back(first + corner);
    }
    return shape;
}

// Rings from pole to pole, segments around; the seam's vertices are doubled, so every quad has its own corners.
// Clockwise seen from outside, as the engine's front faces are.
Shape UVSphere(float radius, int rings, int segments)
{
    Shape shape;
    for (int ring = 0; ring <= rings; ++ring) {
        const float polar = float(M_PI) * float(ring) / float(rings);
        for (int segment = 0; segment <= segments; ++segment) {
            const float azimuth = 2.0f * float(M_PI) * float(segment) / float(segments);
            const Vector3f normal(std::sin(polar) * std::cos(azimuth), std::cos(polar),
                                  std::sin(polar) * std::sin(azimuth));
            shape.normals.push_back(normal);
            shape.positions.push_back(normal * radius);
        }
    }
    const int32_t row = segments + 1;
    for (int32_t ring = 0; ring < rings; ++ring)
        for (int32_t segment = 0; segment < segments; ++segment) {
            const int32_t a = ring * row + segment, b = a + row;
            shape.indices.insert(shape.indices.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    shape.woundOutward = true;
    return shape;
}

// The sphere's settings, checked: positive radius, 3 to 128 rings and segments.
bool ReadSphereSettings(const rapidjson::Value& settings, float& radius, int& rings, int& segments,
                        const std::string& at, std::string& error)
{
    if (settings.HasMember("radius") && (!ReadFiniteFloat(settings["radius"], radius) || radius <= 0.0f))
        return DescriptionError(error, at, "radius: expected a positive number");
    constexpr int kMaxDivisions = 128;
    for (const auto& [name, out] : {std::pair<const char*, int*>{"rings", &rings}, {"segments", &segments}})
        if (settings.HasMember(name)) {
            const rapidjson::Value& count = settings[name];
            if (!count.IsInt() || count.GetInt() < 3 || count.GetInt() > kMaxDivisions)
                return DescriptionError(error, at, std::string(name) + ": expected a whole number from 3 to 128");
            *out = count.GetInt();
        }
    return true;
}
} // namespace

bool DescribeMeshShape(const rapidjson::Value& description, Mesh& mesh, const std::string& path, std::string& error)
{
    const std::string at = path + "shape.";
    const rapidjson::Value* settings = nullptr;
    std::string name;
    if (description.IsString()) {
        name = description.GetString();
    } else if (description.IsObject()) {
        settings = &description;
        if (!ReadDescriptionText(description, "name", name, at, error))
            return false;
    }
    Shape shape;
    Vector3f inside(0.0f, 0.0f, 0.0f);
    if (name == "sphere") {
        if (settings && !CheckDescriptionMembers(*settings, kSphereShapeDescriptionKeys, at, error))
            return false;
        float radius = 0.5f;
        int rings = 16, segments = 24;
        if (settings && !ReadSphereSettings(*settings, radius, rings, segments, at, error))
            return false;
        shape = UVSphere(radius, rings, segments);
    } else if (name == "icosahedron") {
        shape = Icosahedron();
        EncloseUnitSphere(shape);
    } else if (name == "icosphere") {
        shape = Icosahedron();
        Subdivide(shape);
        Subdivide(shape);
        EncloseUnitSphere(shape);
    } else if (name == "pyramid") {
        shape = Pyramid();
        inside = Vector3f(0.0f, 0.0f, 0.75f);
    } else if (name == "cube") {
        shape = Cube();
    } else if (name == "cone") {
        shape = Cone();
        inside = Vector3f(0.0f, 0.5f, 0.0f);
    } else {
        return DescriptionError(error, path,
                                "shape: expected \"icosahedron\", \"icosphere\", \"pyramid\", \"cube\", \"cone\" or \"sphere\"");
    }
    // Only the sphere takes settings.
    if (name != "sphere" && settings && !CheckDescriptionMembers(*settings, kOtherShapeDescriptionKeys, at, error))
        return false;
    if (!shape.woundOutward)
        OrientOutward(shape, inside);
    mesh.SetVertices(shape.positions.data(), shape.positions.size());
    if (!shape.normals.empty())
        mesh.SetNormals(shape.normals.data(), shape.normals.size());
    if (!mesh.SetIndices(shape.indices.data(), shape.indices.size(), 0, 0))
        return DescriptionError(error, path, "shape: the mesh refused its indices");
    mesh.RecalculateBounds();
    return true;
}
