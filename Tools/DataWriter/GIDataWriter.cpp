#include "Tools/DataWriter/GIDataWriter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace gidata {
namespace {
template <typename Value> void Append(std::string& out, Value value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

int32_t StoredLength(int64_t given, size_t actual)
{
    return int32_t(given >= 0 ? given : int64_t(actual));
}
} // namespace

std::string EncodeObject(uint32_t version, const std::string& header, size_t headerBytes,
                         const std::vector<Block>& blocks)
{
    std::string out;
    Append(out, Enlighten::kPrecomputedObjectMagic);
    Append(out, version);
    std::string fitted = header.substr(0, headerBytes);
    fitted.resize(headerBytes, '\0');
    out += fitted;
    for (const Block& block : blocks) {
        Append(out, block.words[0]);
        Append(out, block.words[1]);
        Append(out, block.storedLength < 0 ? int32_t(block.bytes.size()) : int32_t(block.storedLength));
        out += block.bytes;
    }
    return out;
}

std::string EncodeVisibility(const std::string& bytes, int64_t storedLength)
{
    std::string out;
    Append(out, StoredLength(storedLength, bytes.size()));
    return out + bytes;
}

std::string EncodeChunk(const char id[4], const std::string& content)
{
    std::string out(id, 4);
    Append(out, uint32_t(content.size()));
    return out + content;
}

std::string EncodeRGBXTexture(int32_t width, int32_t height, const std::vector<uint32_t>& texels,
                              const std::vector<std::pair<std::string, std::string>>& extraChunks)
{
    std::string content = "RTEX";
    content += EncodeChunk("VERS", Bytes(uint32_t(1)));
    for (const auto& [id, bytes] : extraChunks)
        content += EncodeChunk(id.c_str(), bytes);
    std::string body;
    Append(body, width);
    Append(body, height);
    Append(body, int32_t(0));
    Append(body, int32_t(0));
    body += Bytes(texels);
    content += EncodeChunk("BODY", body);
    return EncodeChunk("FORM", content);
}

std::string EncodeValueGrid(int32_t width, int32_t height, const std::vector<uint32_t>& values)
{
    std::string out;
    Append(out, width);
    Append(out, height);
    return out + Bytes(values);
}

std::string EncodeProbePositions(const std::vector<std::array<float, 4>>& positions, int64_t storedCount)
{
    std::string out;
    Append(out, StoredLength(storedCount, positions.size()));
    return out + Bytes(positions);
}
} // namespace gidata

namespace gidata {
namespace {
using Vec3 = std::array<float, 3>;

float Dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3 Sub(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec3 Normalized(const Vec3& v)
{
    const float length = std::sqrt(Dot(v, v));
    return length > 0 ? Vec3{v[0] / length, v[1] / length, v[2] / length} : Vec3{0, 0, 0};
}

constexpr float kPi = 3.14159265358979f;

// The distance along the ray to the cluster's disc, or -1 when the ray misses it (or meets its back).
float HitDisc(const Vec3& origin, const Vec3& direction, const Cluster& cluster)
{
    const Vec3 normal = Normalized(cluster.normal);
    const float facing = Dot(direction, normal);
    if (facing >= 0)
        return -1;
    const float t = Dot(Sub(cluster.position, origin), normal) / facing;
    if (t <= 0)
        return -1;
    const Vec3 hit{origin[0] + t * direction[0], origin[1] + t * direction[1], origin[2] + t * direction[2]};
    const Vec3 offset = Sub(hit, cluster.position);
    return Dot(offset, offset) <= cluster.area / kPi ? t : -1;
}

// The albedo texture's width and height for the system's clusters.
std::array<int32_t, 2> AlbedoSize(const System& system)
{
    const int32_t count = int32_t(system.clusters.size());
    if (system.albedoWidth <= 0)
        return {count, 1};
    return {system.albedoWidth, std::max((count + system.albedoWidth - 1) / system.albedoWidth, 1)};
}

Enlighten::RadSystemCoreHeader CoreHeader(const System& system, int32_t factorCount)
{
    Enlighten::RadSystemCoreHeader header{};
    header.guid = {system.guid[0], system.guid[1], system.guid[2], system.guid[3]};
    header.outputWidth = system.outputWidth;
    header.outputHeight = system.outputHeight;
    header.albedoWidth = AlbedoSize(system)[0];
    header.albedoHeight = AlbedoSize(system)[1];
    header.clusterCount = int32_t(system.clusters.size());
    header.formFactorCount = factorCount;
    return header;
}
} // namespace

std::string GIFileName(const std::array<uint8_t, 16>& hash, const char* tag)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string digits;
    for (uint8_t byte : hash) {
        digits += kDigits[byte >> 4];
        digits += kDigits[byte & 15];
    }
    return digits.substr(0, 2) + "/" + digits + "." + tag;
}

std::vector<std::array<float, 3>> ProbeSampleDirections()
{
    std::vector<std::array<float, 3>> directions;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            for (int z = -1; z <= 1; ++z)
                if (x || y || z)
                    directions.push_back(Normalized({float(x), float(y), float(z)}));
    return directions;
}

std::vector<File> WriteSystemFiles(const System& system)
{
    using namespace Enlighten;
    const int32_t count = int32_t(system.clusters.size());
    std::vector<ClusterRecord> clusters;
    std::vector<AlbedoTexelRun> runs;
    std::vector<DebugPointRecord> points;
    std::vector<float> visibility, sky;
    std::vector<ClusterAlbedoRecord> albedo;
    std::vector<uint32_t> albedoTexels, charts;
    std::string instanceHashes;
    for (int32_t i = 0; i < count; ++i) {
        const Cluster& c = system.clusters[size_t(i)];
        const Vec3 normal = Normalized(c.normal);
        clusters.push_back({{c.position[0], c.position[1], c.position[2]}, {normal[0], normal[1], normal[2]}, c.area});
        runs.push_back({i, 1});
        points.push_back({{c.position[0], c.position[1], c.position[2]}, i});
        visibility.push_back(c.visibility);
        albedo.push_back({{c.albedo[0], c.albedo[1], c.albedo[2], 1}});
        uint32_t texel = 0xff000000u;
        for (int channel = 0; channel < 3; ++channel)
            texel |= uint32_t(std::lround(std::clamp(c.albedo[size_t(channel)], 0.0f, 1.0f) * 255)) << (8 * channel);
        albedoTexels.push_back(texel);
        charts.push_back(uint32_t(i));
        instanceHashes.append(reinterpret_cast<const char*>(system.hash.data()), 16);
    }
    std::vector<FormFactorRecord> factors;
    for (int32_t r = 0; r < count; ++r) {
        const Cluster& receiver = system.clusters[size_t(r)];
        float covered = 0;
        for (int32_t s = 0; s < count; ++s) {
            const Cluster& sender = system.clusters[size_t(s)];
            const Vec3 offset = Sub(sender.position, receiver.position);
            const float distance2 = Dot(offset, offset);
            if (s == r || !(distance2 > 0))
                continue;
            const Vec3 towards = Normalized(offset);
            const float cosR = Dot(Normalized(receiver.normal), towards);
            const float cosS = -Dot(Normalized(sender.normal), towards);
            if (cosR <= 0 || cosS <= 0)
                continue;
            const float factor = sender.area * cosR * cosS / (kPi * distance2 + sender.area);
            factors.push_back({r, s, factor});
            covered += factor;
        }
        sky.push_back(std::clamp(1 - covered, 0.0f, 1.0f));
    }
    std::vector<OutputTexelRecord> texels(size_t(system.outputWidth) * size_t(system.outputHeight),
                                          OutputTexelRecord{{-1, -1, -1, -1}, {0, 0, 0, 0}});
    for (int32_t i = 0; i < count; ++i) {
        const auto& rect = system.clusters[size_t(i)].outputRect;
        for (int32_t y = std::max(rect[1], 0); y < std::min(rect[1] + rect[3], system.outputHeight); ++y)
            for (int32_t x = std::max(rect[0], 0); x < std::min(rect[0] + rect[2], system.outputWidth); ++x) {
                OutputTexelRecord& texel = texels[size_t(y) * size_t(system.outputWidth) + size_t(x)];
                int used = 0;
                while (used < 4 && texel.cluster[used] >= 0)
                    ++used;
                if (used == 4)
                    continue;
                texel.cluster[used] = i;
                for (int k = 0; k <= used; ++k)
                    texel.weight[k] = 1.0f / float(used + 1);
            }
    }
    const std::array<int32_t, 2> albedoSize = AlbedoSize(system);
    albedoTexels.resize(size_t(albedoSize[0]) * size_t(albedoSize[1]), 0);
    charts.resize(albedoTexels.size(), 0);
    const InputWorkspaceHeader workspaceHeader{count, albedoSize[0], albedoSize[1], count};
    const AlbedoMaterialHeader materialHeader{count, {0, 0, 0}};
    return {
        {GIFileName(system.hash, "iws.sse"),
         EncodeObject<InputWorkspace>(workspaceHeader, {{Bytes(clusters)}, {Bytes(runs)}, {Bytes(points)}, {}, {}})},
        {GIFileName(system.hash, "vis"), EncodeVisibility(Bytes(visibility))},
        {GIFileName(system.hash, "rsc.sse"),
         EncodeObject<RadSystemCore>(CoreHeader(system, int32_t(factors.size())),
                                     {{Bytes(texels)}, {Bytes(factors)}, {Bytes(sky)}, {}})},
        {GIFileName(system.hash, "caw"),
         EncodeObject<ClusterAlbedoWorkspaceMaterialData>(materialHeader, {{instanceHashes}, {Bytes(albedo)}, {}})},
        {GIFileName(system.hash, "rgb"), EncodeRGBXTexture(albedoSize[0], albedoSize[1], albedoTexels)},
        {GIFileName(system.hash, "ecm"), EncodeValueGrid(albedoSize[0], albedoSize[1], charts)},
    };
}

std::vector<File> WriteProbeSetFiles(const ProbeSet& probes, const System& system)
{
    using namespace Enlighten;
    const std::vector<std::array<float, 3>> directions = ProbeSampleDirections();
    const float weight = 4 * kPi / float(directions.size());
    std::vector<ProbeSampleRecord> samples;
    std::vector<std::array<float, 4>> positions;
    for (const auto& position : probes.positions) {
        positions.push_back({position[0], position[1], position[2], 0});
        for (const auto& direction : directions) {
            int32_t seen = -1;
            float nearest = 0;
            for (size_t i = 0; i < system.clusters.size(); ++i) {
                const float t = HitDisc(position, direction, system.clusters[i]);
                if (t > 0 && (seen < 0 || t < nearest)) {
                    seen = int32_t(i);
                    nearest = t;
                }
            }
            samples.push_back({{direction[0], direction[1], direction[2]}, weight, seen});
        }
    }
    RadProbeSetCoreHeader header{};
    header.guid = {probes.guid[0], probes.guid[1], probes.guid[2], probes.guid[3]};
    header.probeCount = int32_t(probes.positions.size());
    header.samplesPerProbe = int32_t(directions.size());
    header.clusterCount = int32_t(system.clusters.size());
    return {
        {GIFileName(probes.hash, "rpc.sse"),
         EncodeObject<RadProbeSetCore>(header, {{Bytes(samples)}, {}, {}, {}, {}, {}})},
        {GIFileName(probes.hash, "pos"), EncodeProbePositions(positions)},
    };
}
} // namespace gidata
