#include "Tools/DataWriter/GIDescription.h"

#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Tools/DataWriter/DescriptionKeys.h"
#include "Tools/DataWriter/DescriptionMembers.h"

namespace {
constexpr rapidjson::SizeType kMaxSystems = 256;
constexpr rapidjson::SizeType kMaxClusters = 4096;
constexpr rapidjson::SizeType kMaxProbes = 4096;

template <typename T, size_t N>
bool ReadWholeNumbers(const rapidjson::Value& parent, const char* name, std::array<T, N>& out)
{
    const auto member = parent.FindMember(name);
    if (member == parent.MemberEnd() || !member->value.IsArray() || member->value.Size() != N)
        return false;
    for (rapidjson::SizeType i = 0; i < N; ++i) {
        if (std::is_signed_v<T> ? !member->value[i].IsInt() : !member->value[i].IsUint())
            return false;
        out[i] = std::is_signed_v<T> ? T(member->value[i].GetInt()) : T(member->value[i].GetUint());
    }
    return true;
}

bool ReadHash(const rapidjson::Value& parent, std::array<uint8_t, 16>& out, const std::string& path, std::string& error)
{
    const auto member = parent.FindMember("hash");
    const char* text = member != parent.MemberEnd() && member->value.IsString() ? member->value.GetString() : "";
    if (std::string(text).size() != 32)
        return DescriptionError(error, path, "hash: expected 32 hexadecimal digits");
    for (size_t i = 0; i < 32; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            return DescriptionError(error, path, "hash: expected 32 lowercase hexadecimal digits");
        out[i / 2] = uint8_t(i % 2 ? (out[i / 2] | digit) : digit << 4);
    }
    return true;
}

bool ReadCluster(const rapidjson::Value& entry, gidata::Cluster& cluster, const std::string& path, std::string& error)
{
    if (!CheckDescriptionMembers(entry, kGIClusterDescriptionKeys, path, error))
        return false;
    if (!ReadFiniteFloats(entry, "position", cluster.position.data(), 3) ||
        !ReadFiniteFloats(entry, "normal", cluster.normal.data(), 3))
        return DescriptionError(error, path, "position, normal: expected [x, y, z] of finite numbers");
    if (!(cluster.normal[0] != 0 || cluster.normal[1] != 0 || cluster.normal[2] != 0))
        return DescriptionError(error, path, "normal: expected a direction, not zero");
    const auto area = entry.FindMember("area");
    if (area == entry.MemberEnd() || !ReadFiniteFloat(area->value, cluster.area) || !(cluster.area > 0))
        return DescriptionError(error, path, "area: expected a positive number");
    if (entry.HasMember("albedo") && !ReadFiniteFloats(entry, "albedo", cluster.albedo.data(), 3))
        return DescriptionError(error, path, "albedo: expected [r, g, b] of finite numbers");
    if (entry.HasMember("visibility") &&
        (!ReadFiniteFloat(entry["visibility"], cluster.visibility) || cluster.visibility < 0 || cluster.visibility > 1))
        return DescriptionError(error, path, "visibility: expected a number from 0 to 1");
    if (!ReadWholeNumbers(entry, "outputRect", cluster.outputRect) || cluster.outputRect[2] < 0 ||
        cluster.outputRect[3] < 0)
        return DescriptionError(error, path, "outputRect: expected [x, y, width, height] of whole numbers");
    return true;
}

bool ReadSystem(const rapidjson::Value& entry, gidata::System& system, const std::string& path, std::string& error)
{
    if (!CheckDescriptionMembers(entry, kGISystemDescriptionKeys, path, error) ||
        !ReadHash(entry, system.hash, path, error))
        return false;
    if (!ReadWholeNumbers(entry, "guid", system.guid))
        return DescriptionError(error, path, "guid: expected four whole numbers");
    std::array<int32_t, 2> size{};
    if (!ReadWholeNumbers(entry, "outputSize", size) || size[0] < 1 || size[1] < 1 || size[0] > 4096 || size[1] > 4096)
        return DescriptionError(error, path, "outputSize: expected [width, height] of 1 to 4096");
    system.outputWidth = size[0];
    system.outputHeight = size[1];
    const auto clusters = entry.FindMember("clusters");
    if (clusters == entry.MemberEnd() || !clusters->value.IsArray() || clusters->value.Empty() ||
        clusters->value.Size() > kMaxClusters)
        return DescriptionError(error, path, "clusters: expected a list of 1 to 4096 clusters");
    for (rapidjson::SizeType i = 0; i < clusters->value.Size(); ++i) {
        gidata::Cluster cluster;
        if (!ReadCluster(clusters->value[i], cluster, path + "clusters[" + std::to_string(i) + "].", error))
            return false;
        system.clusters.push_back(cluster);
    }
    return true;
}

bool ReadProbeSet(const rapidjson::Value& entry, const std::vector<gidata::System>& systems, gidata::ProbeSet& probes,
                  size_t& system, const std::string& path, std::string& error)
{
    if (!CheckDescriptionMembers(entry, kGIProbeSetDescriptionKeys, path, error) ||
        !ReadHash(entry, probes.hash, path, error))
        return false;
    if (!ReadWholeNumbers(entry, "guid", probes.guid))
        return DescriptionError(error, path, "guid: expected four whole numbers");
    const auto index = entry.FindMember("system");
    if (index == entry.MemberEnd() || !index->value.IsUint() || index->value.GetUint() >= systems.size())
        return DescriptionError(error, path, "system: expected the index of a system of this folder");
    system = index->value.GetUint();
    const auto positions = entry.FindMember("positions");
    if (positions == entry.MemberEnd() || !positions->value.IsArray() || positions->value.Size() > kMaxProbes)
        return DescriptionError(error, path, "positions: expected a list of at most 4096 positions");
    for (rapidjson::SizeType i = 0; i < positions->value.Size(); ++i) {
        std::array<float, 3> position{};
        const rapidjson::Value& value = positions->value[i];
        if (!value.IsArray() || value.Size() != 3 || !ReadFiniteFloat(value[0], position[0]) ||
            !ReadFiniteFloat(value[1], position[1]) || !ReadFiniteFloat(value[2], position[2]))
            return DescriptionError(error, path, "positions[" + std::to_string(i) + "]: expected [x, y, z]");
        probes.positions.push_back(position);
    }
    return true;
}

} // namespace

bool DescribeGIFolder(const rapidjson::Value& description, DescribedGIFolder& out, const std::string& path,
                      std::string& error)
{
    if (!CheckDescriptionMembers(description, kGIDescriptionKeys, path, error) ||
        !ReadDescriptionText(description, "folder", out.folder, path, error))
        return false;
    if (!IsPlainRelativePath(out.folder))
        return DescriptionError(error, path, "folder: expected a relative folder without \".\" or \"..\" parts");
    std::vector<gidata::System> systems;
    const auto systemList = description.FindMember("systems");
    if (systemList == description.MemberEnd() || !systemList->value.IsArray() || systemList->value.Size() > kMaxSystems)
        return DescriptionError(error, path, "systems: expected a list of at most 256 systems");
    for (rapidjson::SizeType i = 0; i < systemList->value.Size(); ++i) {
        gidata::System system;
        if (!ReadSystem(systemList->value[i], system, path + "systems[" + std::to_string(i) + "].", error))
            return false;
        systems.push_back(std::move(system));
    }
    for (const gidata::System& system : systems)
        for (gidata::File& file : gidata::WriteSystemFiles(system))
            out.files.push_back(std::move(file));
    const auto probeList = description.FindMember("probeSets");
    if (probeList == description.MemberEnd())
        return true;
    if (!probeList->value.IsArray() || probeList->value.Size() > kMaxSystems)
        return DescriptionError(error, path, "probeSets: expected a list of at most 256 probe sets");
    for (rapidjson::SizeType i = 0; i < probeList->value.Size(); ++i) {
        gidata::ProbeSet probes;
        size_t system = 0;
        if (!ReadProbeSet(probeList->value[i], systems, probes, system, path + "probeSets[" + std::to_string(i) + "].",
                          error))
            return false;
        for (gidata::File& file : gidata::WriteProbeSetFiles(probes, systems[system]))
            out.files.push_back(std::move(file));
    }
    return true;
}
