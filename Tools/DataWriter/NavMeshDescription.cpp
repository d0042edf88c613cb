#include "Tools/DataWriter/NavMeshDescription.h"

#include "Runtime/Navigation/NavMeshData.h"
#include "Tools/DataWriter/DescriptionKeys.h"
#include "Tools/DataWriter/DescriptionMembers.h"
#include "Tools/DataWriter/NavMeshBaker.h"

#include <algorithm>
#include <limits>

namespace {
// A description is outside input: its arrays are bounded before anything is sized from them.
constexpr rapidjson::SizeType kMaxPolygons = 1u << 20;
constexpr rapidjson::SizeType kMaxPoints = 1u << 20;

bool ReadPoint(const rapidjson::Value& value, Vector3f& point)
{
    return value.IsArray() && value.Size() == 3 && ReadFiniteFloat(value[0], point.x) &&
           ReadFiniteFloat(value[1], point.y) && ReadFiniteFloat(value[2], point.z);
}

bool ReadPoints(const rapidjson::Value& parent, const char* name, std::vector<Vector3f>& points, bool required,
                const std::string& path, std::string& error)
{
    if (!parent.HasMember(name))
        return !required || DescriptionError(error, path, std::string(name) + ": expected a list of [x, y, z]");
    const rapidjson::Value& list = parent[name];
    if (!list.IsArray() || list.Size() > kMaxPoints)
        return DescriptionError(error, path, std::string(name) + ": expected a list of [x, y, z]");
    points.resize(list.Size());
    for (rapidjson::SizeType index = 0; index < list.Size(); ++index) {
        if (!ReadPoint(list[index], points[index]))
            return DescriptionError(error, path,
                                    std::string(name) + "[" + std::to_string(index) +
                                        "]: expected [x, y, z] of finite numbers");
    }
    return true;
}

bool ReadUnsigned(const rapidjson::Value& parent, const char* name, uint64_t high, uint64_t& out,
                  const std::string& path, std::string& error)
{
    if (!parent.HasMember(name))
        return true;
    const rapidjson::Value& value = parent[name];
    if (!value.IsUint64() || value.GetUint64() > high)
        return DescriptionError(error, path,
                                std::string(name) + ": expected a whole number from 0 to " + std::to_string(high));
    out = value.GetUint64();
    return true;
}

bool ReadParams(const rapidjson::Value& description, NavMeshParams& params, const std::string& path, std::string& error)
{
    if (!description.HasMember("params"))
        return DescriptionError(error, path, "params: required");
    const rapidjson::Value& value = description["params"];
    if (!CheckDescriptionMembers(value, kNavMeshParamsDescriptionKeys, path + "params.", error))
        return false;
    const std::pair<const char*, float*> fields[] = {{"tileSize", &params.tileSize},
                                                     {"walkableHeight", &params.walkableHeight},
                                                     {"walkableRadius", &params.walkableRadius},
                                                     {"walkableClimb", &params.walkableClimb},
                                                     {"cellSize", &params.cellSize}};
    for (const auto& [name, target] : fields) {
        if (!value.HasMember(name) || !ReadFiniteFloat(value[name], *target))
            return DescriptionError(error, path + "params.", std::string(name) + ": expected a finite number");
    }
    return true;
}

bool ReadPolygons(const rapidjson::Value& description, NavMeshBakeInput& input, const std::string& path,
                  std::string& error)
{
    const rapidjson::Value* list = description.HasMember("polygons") ? &description["polygons"] : nullptr;
    if (!list || !list->IsArray() || list->Size() > kMaxPolygons)
        return DescriptionError(error, path, "polygons: expected a list of polygons");
    input.polygons.resize(list->Size());
    for (rapidjson::SizeType index = 0; index < list->Size(); ++index) {
        const rapidjson::Value& entry = (*list)[index];
        const std::string at = path + "polygons[" + std::to_string(index) + "].";
        NavMeshBakePolygon& polygon = input.polygons[index];
        uint64_t area = 0, flags = 1;
        if (!CheckDescriptionMembers(entry, kNavPolygonDescriptionKeys, at, error) ||
            !ReadPoints(entry, "points", polygon.points, true, at, error) ||
            !ReadPoints(entry, "detail", polygon.detailPoints, false, at, error) ||
            !ReadUnsigned(entry, "area", 31, area, at, error) ||
            !ReadUnsigned(entry, "flags", std::numeric_limits<uint32_t>::max(), flags, at, error))
            return false;
        if (polygon.detailPoints.size() > 65535)
            return DescriptionError(error, at, "detail: at most 65535 points");
        polygon.area = uint8_t(area);
        polygon.flags = uint32_t(flags);
    }
    return true;
}

bool ReadOffMeshLinks(const rapidjson::Value& description, NavMeshData& data, const std::string& path,
                      std::string& error)
{
    if (!description.HasMember("offMeshLinks"))
        return true;
    const rapidjson::Value& list = description["offMeshLinks"];
    if (!list.IsArray() || list.Size() > kMaxPolygons)
        return DescriptionError(error, path, "offMeshLinks: expected a list of links");
    for (rapidjson::SizeType index = 0; index < list.Size(); ++index) {
        const rapidjson::Value& entry = list[index];
        const std::string at = path + "offMeshLinks[" + std::to_string(index) + "].";
        AutoOffMeshLinkData link;
        uint64_t linkType = 0, area = 0;
        if (!CheckDescriptionMembers(entry, kOffMeshLinkDescriptionKeys, at, error) ||
            !ReadUnsigned(entry, "linkType", 65535, linkType, at, error) ||
            !ReadUnsigned(entry, "area", 31, area, at, error))
            return false;
        if (!entry.HasMember("start") || !ReadPoint(entry["start"], link.m_Start) || !entry.HasMember("end") ||
            !ReadPoint(entry["end"], link.m_End))
            return DescriptionError(error, at, "start, end: expected [x, y, z] of finite numbers");
        if (entry.HasMember("radius") && !ReadFiniteFloat(entry["radius"], link.m_Radius))
            return DescriptionError(error, at, "radius: expected a finite number");
        if (entry.HasMember("bidirectional") && !entry["bidirectional"].IsBool())
            return DescriptionError(error, at, "bidirectional: expected true or false");
        link.m_LinkType = uint16_t(linkType);
        link.m_Area = uint8_t(area);
        link.m_LinkDirection = entry.HasMember("bidirectional") && entry["bidirectional"].GetBool() ? 1 : 0;
        data.GetOffMeshLinks().push_back(link);
    }
    return true;
}

bool ReadHeightMeshes(const rapidjson::Value& description, NavMeshData& data, const std::string& path,
                      std::string& error)
{
    if (!description.HasMember("heightMeshes"))
        return true;
    const rapidjson::Value& list = description["heightMeshes"];
    if (!list.IsArray() || list.Size() > kMaxPolygons)
        return DescriptionError(error, path, "heightMeshes: expected a list of meshes");
    for (rapidjson::SizeType index = 0; index < list.Size(); ++index) {
        const rapidjson::Value& entry = list[index];
        const std::string at = path + "heightMeshes[" + std::to_string(index) + "].";
        std::vector<Vector3f> vertices;
        if (!CheckDescriptionMembers(entry, kHeightMeshDescriptionKeys, at, error) ||
            !ReadPoints(entry, "vertices", vertices, true, at, error))
            return false;
        const rapidjson::Value* indices = entry.HasMember("indices") ? &entry["indices"] : nullptr;
        if (!indices || !indices->IsArray() || indices->Size() % 3 != 0 || indices->Size() > kMaxPoints)
            return DescriptionError(error, at, "indices: expected three vertex indices per triangle");
        HeightMeshData mesh;
        for (rapidjson::SizeType i = 0; i < indices->Size(); ++i) {
            const rapidjson::Value& value = (*indices)[i];
            if (!value.IsUint() || value.GetUint() >= vertices.size())
                return DescriptionError(error, at, "indices[" + std::to_string(i) + "]: expected a vertex index");
            mesh.m_Indices.push_back(int32_t(value.GetUint()));
        }
        Vector3f lo = vertices.empty() ? Vector3f() : vertices[0], hi = lo;
        for (const Vector3f& v : vertices) {
            mesh.m_Vertices.push_back(v);
            lo = Vector3f(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
            hi = Vector3f(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
        }
        mesh.m_Bounds = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
        data.GetHeightMeshes().push_back(mesh);
    }
    return true;
}
} // namespace

bool DescribeNavMesh(const rapidjson::Value& description, NavMeshData& data, const std::string& path,
                     std::string& error)
{
    if (!CheckDescriptionMembers(description, kNavMeshDescriptionKeys, path, error))
        return false;
    NavMeshBakeInput input;
    if (!ReadParams(description, input.params, path, error) || !ReadPolygons(description, input, path, error))
        return false;
    if (description.HasMember("bvTrees")) {
        if (!description["bvTrees"].IsBool())
            return DescriptionError(error, path, "bvTrees: expected true or false");
        input.bvTrees = description["bvTrees"].GetBool();
    }
    std::vector<dynamic_array<uint8_t>> tiles;
    std::string bakeError;
    if (!BakeNavMeshTiles(input, tiles, bakeError))
        return DescriptionError(error, path, bakeError);
    data.GetNavMeshTiles().clear();
    data.GetNavMeshTiles().resize(tiles.size());
    for (size_t index = 0; index < tiles.size(); ++index)
        data.GetNavMeshTiles()[index].m_MeshData = tiles[index];
    data.SetNavMeshParams(input.params);
    data.GetOffMeshLinks().clear();
    data.GetHeightMeshes().clear();
    return ReadOffMeshLinks(description, data, path, error) && ReadHeightMeshes(description, data, path, error);
}
