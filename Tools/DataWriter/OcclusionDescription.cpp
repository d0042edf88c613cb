#include "Tools/DataWriter/OcclusionDescription.h"

#include "Runtime/Culling/SceneSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/Renderer.h"
#include "Tools/DataWriter/DescriptionKeys.h"
#include "Tools/DataWriter/DescriptionMembers.h"
#include "Tools/DataWriter/OcclusionBaker.h"

#include <utility>

namespace {
constexpr rapidjson::SizeType kMaxCells = 2047;
constexpr rapidjson::SizeType kMaxPortals = 1u << 16;
constexpr rapidjson::SizeType kMaxObjects = 1u << 16;

bool ReadBox(const rapidjson::Value& parent, const char* low, const char* high, OcclusionBakeBox& box,
             const std::string& path, std::string& error)
{
    if (!ReadFiniteFloats(parent, low, box.min.data(), 3) || !ReadFiniteFloats(parent, high, box.max.data(), 3))
        return DescriptionError(error, path, std::string(low) + ", " + high + ": expected [x, y, z] of finite numbers");
    for (int axis = 0; axis < 3; ++axis)
        if (!(box.min[axis] < box.max[axis]))
            return DescriptionError(error, path, std::string(high) + ": expected above " + low + " on every axis");
    return true;
}

bool ReadIndex(const rapidjson::Value& parent, const char* name, uint32_t below, uint32_t& out, const std::string& path,
               std::string& error)
{
    if (!parent.HasMember(name) || !parent[name].IsUint() || parent[name].GetUint() >= below)
        return DescriptionError(error, path,
                                std::string(name) + ": expected a whole number below " + std::to_string(below));
    out = parent[name].GetUint();
    return true;
}

bool ReadCells(const rapidjson::Value& description, OcclusionBakeTile& tile, const std::string& path,
               std::string& error)
{
    const rapidjson::Value* cells = description.HasMember("cells") ? &description["cells"] : nullptr;
    if (!cells || !cells->IsArray() || cells->Empty() || cells->Size() > kMaxCells)
        return DescriptionError(error, path, "cells: expected a list of 1 to 2047 cells");
    for (rapidjson::SizeType i = 0; i < cells->Size(); ++i) {
        const std::string at = path + "cells[" + std::to_string(i) + "].";
        if (!CheckDescriptionMembers((*cells)[i], kOcclusionCellDescriptionKeys, at, error))
            return false;
        OcclusionBakeCell cell;
        if (!ReadBox((*cells)[i], "min", "max", cell.box, at, error))
            return false;
        tile.cells.push_back(cell);
    }
    return true;
}

bool ReadPortal(const rapidjson::Value& entry, uint32_t cells, uint32_t gates, OcclusionBakePortal& portal,
                const std::string& path, std::string& error)
{
    if (!CheckDescriptionMembers(entry, kOcclusionPortalDescriptionKeys, path, error))
        return false;
    if (entry.HasMember("outside")) {
        if (!entry["outside"].IsBool())
            return DescriptionError(error, path, "outside: expected true or false");
        portal.outside = entry["outside"].GetBool();
    }
    if (!ReadIndex(entry, "from", cells, portal.cell, path, error) ||
        (!portal.outside && !ReadIndex(entry, "to", cells, portal.targetCell, path, error)) ||
        !ReadIndex(entry, "face", 6, portal.face, path, error))
        return false;
    if (!entry.HasMember("plane") || !ReadFiniteFloat(entry["plane"], portal.plane))
        return DescriptionError(error, path, "plane: expected a finite number");
    if (!ReadFiniteFloats(entry, "extentMin", portal.extentMin, 2) ||
        !ReadFiniteFloats(entry, "extentMax", portal.extentMax, 2))
        return DescriptionError(error, path, "extentMin, extentMax: expected [a, b] of finite numbers");
    if (!entry.HasMember("gate"))
        return true;
    uint32_t gate = 0;
    if (!ReadIndex(entry, "gate", gates, gate, path, error) ||
        !ReadBox(entry, "gateMin", "gateMax", portal.gateBox, path, error))
        return false;
    portal.gate = true;
    portal.gates = {static_cast<int32_t>(gate)};
    return true;
}

// The renderer's world box: its mesh's bounds through its transform; false without either.
bool RendererBox(Object* object, OcclusionBakeBox& box)
{
    GameObject* owner = static_cast<Renderer&>(*object).GetGameObjectPtr();
    Transform* transform = owner ? owner->QueryTransform() : nullptr;
    Component* filter = owner ? owner->FindComponentDerivedFrom(MeshFilter::kClassID) : nullptr;
    Mesh* mesh = filter ? static_cast<MeshFilter*>(filter)->GetSharedMesh().Resolve() : nullptr;
    if (!transform || !mesh)
        return false;
    const AABB world = TransformAABB(mesh->GetBounds(), transform->GetLocalToWorldMatrix());
    const Vector3f low = world.m_Center - world.m_Extent, high = world.m_Center + world.m_Extent;
    box.min = {low.x, low.y, low.z};
    box.max = {high.x, high.y, high.z};
    return true;
}

bool Overlap(const OcclusionBakeBox& a, const OcclusionBakeBox& b)
{
    for (int axis = 0; axis < 3; ++axis)
        if (!(a.min[axis] < b.max[axis] && b.min[axis] < a.max[axis]))
            return false;
    return true;
}

bool ReadReferences(const rapidjson::Value& description, const char* name, std::vector<int64_t>& pathIDs,
                    const std::string& path, std::string& error)
{
    if (!description.HasMember(name))
        return true;
    const rapidjson::Value& list = description[name];
    if (!list.IsArray() || list.Size() > kMaxObjects)
        return DescriptionError(error, path, std::string(name) + ": expected a list of references");
    for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
        int64_t pathID = 0;
        if (!ReadLocalReference(list[i], pathID))
            return DescriptionError(
                error, path, std::string(name) + "[" + std::to_string(i) + "]: expected a reference of this file");
        pathIDs.push_back(pathID);
    }
    return true;
}

bool ReadOptions(const rapidjson::Value& description, OcclusionBakeOptions& options, const std::string& path,
                 std::string& error)
{
    if (description.HasMember("version")) {
        if (!description["version"].IsUint() || description["version"].GetUint() > 0xFFFF)
            return DescriptionError(error, path, "version: expected a whole number from 0 to 65535");
        options.version = static_cast<uint16_t>(description["version"].GetUint());
    }
    if (!description.HasMember("damage"))
        return true;
    const std::pair<const char*, OcclusionBakeDamage> kDamages[] = {
        {"TileTablePastEnd", OcclusionBakeDamage::TileTablePastEnd},
        {"TileRecordPastEnd", OcclusionBakeDamage::TileRecordPastEnd},
        {"PortalsPastEnd", OcclusionBakeDamage::PortalsPastEnd},
    };
    std::string damage;
    if (!ReadDescriptionText(description, "damage", damage, path, error))
        return false;
    for (const auto& [name, value] : kDamages)
        if (damage == name) {
            options.damage = value;
            return true;
        }
    return DescriptionError(error, path, "damage: expected TileTablePastEnd, TileRecordPastEnd or PortalsPastEnd");
}
} // namespace

bool DescribeOcclusion(const rapidjson::Value& description, SceneSettings& settings,
                       const std::function<Object*(int64_t)>& objectAt, const std::string& path, std::string& error)
{
    if (!CheckDescriptionMembers(description, kOcclusionDescriptionKeys, path, error))
        return false;
    OcclusionBakeInput input;
    const rapidjson::Value* world = description.HasMember("world") ? &description["world"] : nullptr;
    if (!world || !world->IsObject())
        return DescriptionError(error, path, "world: expected { \"min\": [x, y, z], \"max\": [x, y, z] }");
    if (!CheckDescriptionMembers(*world, kOcclusionCellDescriptionKeys, path + "world.", error) ||
        !ReadBox(*world, "min", "max", input.world, path + "world.", error))
        return false;
    input.tree.push_back({});
    input.tree[0].tile = 0;
    input.tiles.emplace_back();
    OcclusionBakeTile& tile = input.tiles[0];
    std::vector<int64_t> renderers, portalComponents;
    if (!ReadCells(description, tile, path, error) ||
        !ReadReferences(description, "renderers", renderers, path, error) ||
        !ReadReferences(description, "portalComponents", portalComponents, path, error))
        return false;
    const rapidjson::Value* portals = description.HasMember("portals") ? &description["portals"] : nullptr;
    if (portals && (!portals->IsArray() || portals->Size() > kMaxPortals))
        return DescriptionError(error, path, "portals: expected a list of portals");
    for (rapidjson::SizeType i = 0; portals && i < portals->Size(); ++i) {
        OcclusionBakePortal portal;
        if (!ReadPortal((*portals)[i], uint32_t(tile.cells.size()), uint32_t(portalComponents.size()), portal,
                        path + "portals[" + std::to_string(i) + "].", error))
            return false;
        tile.portals.push_back(portal);
    }

    dynamic_array<PPtr<OcclusionRendererReference>> objects;
    for (size_t i = 0; i < renderers.size(); ++i) {
        const std::string at = path + "renderers[" + std::to_string(i) + "]: ";
        Object* object = objectAt(renderers[i]);
        if (!object || !IsDerivedFrom(*object, Renderer::kClassID))
            return DescriptionError(error, at, "expected a renderer of this file");
        PPtr<OcclusionRendererReference> reference;
        reference.SetInstanceID(object->GetInstanceID());
        objects.push_back(reference);
        // A renderer without a mesh or a transform (a bad-data fixture's) has no box: it stays a dynamic renderer.
        OcclusionBakeObject baked;
        if (!RendererBox(object, baked.box))
            continue;
        for (uint32_t cell = 0; cell < tile.cells.size(); ++cell)
            if (Overlap(baked.box, tile.cells[cell].box))
                baked.cells.push_back({0, cell});
        if (baked.cells.empty())
            return DescriptionError(error, at, "lies in no cell");
        baked.userIndex = static_cast<int32_t>(i);
        input.objects.push_back(baked);
    }
    dynamic_array<PPtr<OcclusionPortal>> portalReferences;
    for (size_t g = 0; g < portalComponents.size(); ++g) {
        Object* object = objectAt(portalComponents[g]);
        if (!object || !IsDerivedFrom(*object, OcclusionPortal::kClassID))
            return DescriptionError(error, path + "portalComponents[" + std::to_string(g) + "]: ",
                                    "expected an OcclusionPortal of this file");
        portalReferences.push_back(PPtr<OcclusionPortal>(static_cast<OcclusionPortal*>(object)));
        input.userIdentifiers.push_back(static_cast<int32_t>(renderers.size() + g));
    }

    OcclusionBakeOptions options;
    if (!ReadOptions(description, options, path, error))
        return false;
    std::vector<uint8_t> blob;
    std::string bakeError;
    if (!BakeOcclusionData(input, options, blob, bakeError))
        return DescriptionError(error, path, "the data could not be baked: " + bakeError);
    settings.SetObjects(objects);
    settings.SetPortals(portalReferences);
    settings.StoreData(blob.data(), blob.size());
    return true;
}
