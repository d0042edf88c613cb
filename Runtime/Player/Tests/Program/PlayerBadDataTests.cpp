// Bad game data through the real program: the sample game with one data file rewritten, or with links and FIFOs
// in its way. Whatever the data, the run ends by itself with exit 0 or 1, says what was wrong, and the sanitizers
// have nothing to report.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"
#include "Tools/DataWriter/ArchivePacker.h"

#include <gtest/gtest.h>

#include <limits>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {
// The sample scene's objects by path ID: game objects and their transforms. "Lamp" hangs below "Lamp Post";
// "Bench" carries the script that quits after its frames.
constexpr int kLampPostTransform = 4;
constexpr int kLampTransform = 6;
constexpr int kFountainObject = 7;
constexpr int kFountainTransform = 8;
constexpr int kBenchTransform = 10;
// The camera tagged "MainCamera", which the lamp post's keeper looks for.
constexpr int kMainCameraObject = 5110;
constexpr int kMainCamera = 5112;
constexpr int kMissingPathID = 99;
// In the global managers and the scene's shared assets.
constexpr int kAudioManager = 4;
constexpr int kTimeManager = 8;
constexpr int kPhysicsManager = 10;
constexpr int kQualitySettings = 12;
constexpr int kPhysics2DSettings = 17;
constexpr int kNetworkManager = 14;
constexpr int kNavMeshAreas = 16;
constexpr int kPreloadData = 1;
constexpr int kGateRaiseClip = 4;
constexpr int kGateController = 5;
// The override of the gate controller that the gate's Animator plays, and the lifting clip it plays instead of the
// raising one.
constexpr int kGateLiftClip = 9;
constexpr int kGateOverride = 10;
// The gate's avatar lies in the scene, beside the hierarchy it is built from.
constexpr int kGateAvatar = 7809;
// The banner below the gate: its skinned renderer (bones Gate and Bar) and its strip mesh.
constexpr int kBannerRenderer = 8212;
constexpr int kBannerMesh = 8213;
// The scene's lightmap settings and the renderer of "Block 1", which they light.
constexpr int kLightmapSettings = 7960;
constexpr int kBlockRenderer = 5153;
constexpr int kBlockMeshCollider = 8130;
constexpr int kTurnstileView = 23492;
constexpr int kCourierView = 23530;
// The shared assets' terrain data, the surveyor's hill, and the scene's terrain that shows it.
constexpr int kCourtyardHill = 50;
constexpr int kHillTerrain = 8002;
// The hiker's character controller.
constexpr int kHikerController = 19312;
// The tent's strip mesh, which its script reads.
constexpr int kTentMesh = 17504;
// The wheel collider of the cart's rear left wheel.
constexpr int kCartRearLeftWheel = 22032;
// The LOD group of "Block 2" and the block's mesh filter.
constexpr int kBlockLODGroup = 5164;
constexpr int kBlockMeshFilter = 5162;
// The paddle's hinge.
constexpr int kPaddleHinge = 23246;

// The scene settings whose "occlusion" member the data writer bakes.
constexpr int kSceneSettings = 23333;

// Bakes the scene's occlusion data with one member of its description changed.
void SetOcclusionMember(rapidjson::Document& scene, const char* member, rapidjson::Value value)
{
    for (rapidjson::Value& object : scene["objects"].GetArray())
        if (object["pathID"].GetInt64() == kSceneSettings) {
            rapidjson::Value& occlusion = object["occlusion"];
            occlusion.RemoveMember(member);
            occlusion.AddMember(rapidjson::Value(member, scene.GetAllocator()), value, scene.GetAllocator());
            return;
        }
    ADD_FAILURE() << "no scene settings in the sample's description";
}

// The kite's target joint and constant force.
constexpr int kKiteTargetJoint = 23306;
constexpr int kKiteConstantForce = 23307;
// The built-in resources' game skin.
constexpr int kGameSkin = 11000;

// The kite's target joint with a NaN target and a frequency of 1e30, its constant force with an infinite torque.
void SpoilKiteJointAndForce(const fs::path&, rapidjson::Document& scene)
{
    auto& allocator = scene.GetAllocator();
    rapidjson::Value target(rapidjson::kObjectType);
    target.AddMember("x", std::numeric_limits<double>::quiet_NaN(), allocator);
    target.AddMember("y", 3.0, allocator);
    SetField(scene, kKiteTargetJoint, "m_Target", std::move(target));
    SetField(scene, kKiteTargetJoint, "m_Frequency", rapidjson::Value(1e30));
    SetField(scene, kKiteConstantForce, "m_Torque", rapidjson::Value(std::numeric_limits<double>::infinity()));
}

// The paddle's hinge with a NaN anchor and a break force of -5, beside a slider stored in its version-1 layout.
void SpoilPaddleHingeBesideAnOldSlider(const fs::path&, rapidjson::Document& scene)
{
    auto& allocator = scene.GetAllocator();
    rapidjson::Value anchor(rapidjson::kObjectType);
    anchor.AddMember("x", std::numeric_limits<double>::quiet_NaN(), allocator);
    anchor.AddMember("y", 0.0, allocator);
    SetField(scene, kPaddleHinge, "m_Anchor", std::move(anchor));
    SetField(scene, kPaddleHinge, "m_BreakForce", rapidjson::Value(-5.0));
    rapidjson::Document slide(&allocator);
    slide.Parse(R"([
        { "pathID": 23250, "class": "GameObject", "fields": { "m_Name": "Slide", "m_IsActive": true, "m_Component": [
            { "first": 4, "second": { "m_FileID": 0, "m_PathID": 23251 } },
            { "first": 50, "second": { "m_FileID": 0, "m_PathID": 23252 } },
            { "first": 234, "second": { "m_FileID": 0, "m_PathID": 23253 } } ] } },
        { "pathID": 23251, "class": "Transform", "fields": { "m_GameObject": { "m_FileID": 0, "m_PathID": 23250 },
            "m_LocalPosition": { "x": 14, "y": 2, "z": 5 } } },
        { "pathID": 23252, "class": "Rigidbody2D", "fields": { "m_GameObject": { "m_FileID": 0, "m_PathID": 23250 },
            "m_GravityScale": 0 } },
        { "pathID": 23253, "class": "SliderJoint2D", "storedVersion": 1, "fields": {
            "m_GameObject": { "m_FileID": 0, "m_PathID": 23250 }, "m_Enabled": 1, "m_AutoConfigureAngle": false,
            "m_Angle": 100, "m_UseMotor": true, "m_Motor": { "m_MotorSpeed": 1, "m_MaximumMotorForce": 10 } } }
    ])");
    ASSERT_FALSE(slide.HasParseError());
    for (rapidjson::Value& object : slide.GetArray())
        scene["objects"].PushBack(rapidjson::Value(object, allocator), allocator);
}

// The tent mesh's fields in the scene's description; null (with the failure recorded) when it is not there.
rapidjson::Value* TentMeshFields(rapidjson::Document& scene)
{
    for (rapidjson::Value& object : scene["objects"].GetArray())
        if (object["pathID"].GetInt64() == kTentMesh)
            return &object["fields"];
    ADD_FAILURE() << "no tent mesh in the sample scene";
    return nullptr;
}

// The tent's strip names vertex 9 of its 5 in its third index, and its one blend shape claims frames 0 to 2 of the one
// frame stored.
void SpoilTent(const fs::path&, rapidjson::Document& scene)
{
    if (rapidjson::Value* fields = TentMeshFields(scene)) {
        (*fields)["m_IndexBuffer"][4].SetInt(9);
        (*fields)["m_Shapes"]["channels"][0]["frameCount"].SetInt(3);
    }
}

// The tent's vertices claim 2^28 of them (3 GB of positions) over the 60 bytes of its five.
void ClaimTentVerticesPastItsBlock(const fs::path&, rapidjson::Document& scene)
{
    if (rapidjson::Value* fields = TentMeshFields(scene))
        (*fields)["m_VertexData"]["m_VertexCount"].SetUint(1u << 28);
}

// The tent's positions stored as halves (four each, the fourth 1), and a skin whose apex names bone 3 of the one bind
// pose stored.
void StoreTentAsHalvesWithABonePastItsPoses(const fs::path&, rapidjson::Document& scene)
{
    rapidjson::Value* fields = TentMeshFields(scene);
    if (!fields)
        return;
    auto& allocator = scene.GetAllocator();
    constexpr uint16_t kMinusOne = 0xBC00, kZero = 0, kOne = 0x3C00;
    const uint16_t halves[5][4] = {{kMinusOne, kZero, kMinusOne, kOne},
                                   {kOne, kZero, kMinusOne, kOne},
                                   {kOne, kZero, kOne, kOne},
                                   {kMinusOne, kZero, kOne, kOne},
                                   {kZero, kOne, kZero, kOne}};
    rapidjson::Value bytes(rapidjson::kArrayType);
    for (const auto& vertex : halves)
        for (const uint16_t half : vertex) {
            bytes.PushBack(half & 0xFF, allocator);
            bytes.PushBack(half >> 8, allocator);
        }
    rapidjson::Value& vertexData = (*fields)["m_VertexData"];
    vertexData["m_DataSize"] = bytes;
    vertexData["m_Channels"][0]["format"].SetInt(1);
    vertexData["m_Channels"][0]["dimension"].SetInt(4);
    rapidjson::Value skin(rapidjson::kArrayType);
    for (int vertex = 0; vertex < 5; ++vertex) {
        rapidjson::Value influence(rapidjson::kObjectType);
        for (const char* weight : {"weight[0]", "weight[1]", "weight[2]", "weight[3]"})
            influence.AddMember(rapidjson::StringRef(weight), weight[7] == '0' ? 1.0 : 0.0, allocator);
        for (const char* bone : {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"})
            influence.AddMember(rapidjson::StringRef(bone), bone[10] == '0' && vertex == 4 ? 3 : 0, allocator);
        skin.PushBack(influence, allocator);
    }
    fields->AddMember("m_Skin", skin, allocator);
    rapidjson::Value pose(rapidjson::kObjectType);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            const std::string name = "e" + std::to_string(row) + std::to_string(column);
            pose.AddMember(rapidjson::Value(name.c_str(), allocator), rapidjson::Value(row == column ? 1.0 : 0.0),
                           allocator);
        }
    fields->AddMember("m_BindPose", rapidjson::Value(rapidjson::kArrayType).PushBack(pose, allocator), allocator);
}

// The hill stored with 30 heightmap levels and only its first hundred samples.
void SpoilHill(const fs::path&, rapidjson::Document& sharedAssets)
{
    auto& allocator = sharedAssets.GetAllocator();
    rapidjson::Value heights(rapidjson::kArrayType);
    for (int index = 0; index < 100; ++index)
        heights.PushBack(1000, allocator);
    rapidjson::Value heightmap(rapidjson::kObjectType);
    heightmap.AddMember("m_Heights", heights, allocator);
    heightmap.AddMember("m_Levels", 30, allocator);
    SetField(sharedAssets, kCourtyardHill, "m_Heightmap", std::move(heightmap));
}

// The hill's first tree names prototype 3 of its one prototype.
void PlantTreeOfMissingPrototype(const fs::path&, rapidjson::Document& sharedAssets)
{
    for (rapidjson::Value& object : sharedAssets["objects"].GetArray())
        if (object["pathID"].GetInt64() == kCourtyardHill)
            object["fields"]["m_DetailDatabase"]["m_TreeInstances"][0]["index"].SetInt(3);
}

// The hill gets 20,000 copies of its last tree (the far pine) and three trees whose x, y or z is no number.
void CrowdTheFarPine(const fs::path&, rapidjson::Document& sharedAssets)
{
    auto& allocator = sharedAssets.GetAllocator();
    rapidjson::Value& trees = FieldsOf(sharedAssets, kCourtyardHill)["m_DetailDatabase"]["m_TreeInstances"];
    const rapidjson::Value last(trees[trees.Size() - 1], allocator);
    for (int i = 0; i < 20000; ++i)
        trees.PushBack(rapidjson::Value(last, allocator), allocator);
    for (const char* axis : {"x", "y", "z"}) {
        rapidjson::Value odd(last, allocator);
        odd["position"][axis].SetDouble(std::numeric_limits<double>::quiet_NaN());
        trees.PushBack(odd, allocator);
    }
}

// The hill's first grass patch holds a second slot naming layer 2 of its one detail prototype.
void NameMissingDetailLayer(const fs::path&, rapidjson::Document& sharedAssets)
{
    auto& allocator = sharedAssets.GetAllocator();
    rapidjson::Value layers(rapidjson::kArrayType);
    layers.PushBack(0, allocator).PushBack(2, allocator);
    rapidjson::Value counts(rapidjson::kArrayType);
    for (int sample = 0; sample < 2 * 8 * 8; ++sample)
        counts.PushBack(1, allocator);
    rapidjson::Value patch(rapidjson::kObjectType);
    patch.AddMember("layerIndices", layers, allocator);
    patch.AddMember("numberOfObjects", counts, allocator);
    rapidjson::Value& details = FieldsOf(sharedAssets, kCourtyardHill)["m_DetailDatabase"];
    details.RemoveMember("m_Patches");
    details.AddMember("m_Patches", rapidjson::Value(rapidjson::kArrayType).PushBack(patch, allocator), allocator);
}

// The hill's alphamap is written at 16 x 16 while its terrain data says 32.
void ShrinkHillAlphamap(const fs::path&, rapidjson::Document& sharedAssets)
{
    for (rapidjson::Value& object : sharedAssets["objects"].GetArray())
        if (object["pathID"].GetInt64() == kCourtyardHill)
            object["terrain"]["splats"]["alphamapResolution"].SetInt(16);
    rapidjson::Document splats(&sharedAssets.GetAllocator());
    splats.Parse(R"({ "m_AlphamapResolution": 32 })");
    SetField(sharedAssets, kCourtyardHill, "m_SplatDatabase", rapidjson::Value(splats, sharedAssets.GetAllocator()));
}

// A real-time GI mapping whose only system's renderer run passes the end and whose renderer names system 40.
void SpoilSceneMapping(const fs::path&, rapidjson::Document& scene)
{
    auto& allocator = scene.GetAllocator();
    rapidjson::Value renderer(rapidjson::kObjectType);
    renderer.AddMember("renderer", Reference(scene, kBlockRenderer), allocator);
    renderer.AddMember("systemId", 40, allocator);
    rapidjson::Value system(rapidjson::kObjectType);
    system.AddMember("rendererIndex", 0, allocator);
    system.AddMember("rendererSize", 5, allocator);
    rapidjson::Value atlas(rapidjson::kObjectType);
    atlas.AddMember("atlasSize", 4, allocator);
    rapidjson::Value mapping(rapidjson::kObjectType);
    mapping.AddMember("m_Renderers", rapidjson::Value(rapidjson::kArrayType).PushBack(renderer, allocator), allocator);
    mapping.AddMember("m_Systems", rapidjson::Value(rapidjson::kArrayType).PushBack(system, allocator), allocator);
    mapping.AddMember("m_SystemAtlases", rapidjson::Value(rapidjson::kArrayType).PushBack(atlas, allocator), allocator);
    SetField(scene, kLightmapSettings, "m_EnlightenSceneMapping", std::move(mapping));
}

// The sample's one GI system sits at x 5 of its 8 x 8 atlas with its 8 x 8 output: its rectangle passes the edge.
void PushGISystemPastItsAtlas(const fs::path&, rapidjson::Document& scene)
{
    FieldsOf(scene, kLightmapSettings)["m_EnlightenSceneMapping"]["m_Systems"][0]["atlasOffsetX"].SetInt(5);
}

void SetFather(rapidjson::Document& scene, int64_t transform, int64_t father)
{
    SetField(scene, transform, "m_Father", Reference(scene, father));
}

void SetChildren(rapidjson::Document& scene, int64_t transform, std::initializer_list<int64_t> children)
{
    rapidjson::Value list(rapidjson::kArrayType);
    for (int64_t child : children)
        list.PushBack(Reference(scene, child), scene.GetAllocator());
    SetField(scene, transform, "m_Children", std::move(list));
}

// The scene's shared assets list one external file and preload its first object, so that the scene's load opens
// it.
void PreloadFromExternalFile(rapidjson::Document& sharedAssets, const char* path)
{
    auto& allocator = sharedAssets.GetAllocator();
    rapidjson::Value external(rapidjson::kObjectType);
    external.AddMember("path", rapidjson::Value(path, allocator), allocator);
    // After the files the shared assets name already.
    if (!sharedAssets.HasMember("externals"))
        sharedAssets.AddMember("externals", rapidjson::Value(rapidjson::kArrayType), allocator);
    sharedAssets["externals"].PushBack(external, allocator);
    const int fileID = int(sharedAssets["externals"].Size());
    rapidjson::Value assets(rapidjson::kArrayType);
    assets.PushBack(Reference(sharedAssets, 1, fileID), allocator);
    SetField(sharedAssets, kPreloadData, "m_Assets", std::move(assets));
}

// The gate's raising clip with its muscle clip's streamed words replaced: one frame at time 0 whose key names
// curve 5 of the clip's 3 streamed curves, then the closing frame at +infinity.
void NameAMissingStreamedCurve(rapidjson::Document& sharedAssets)
{
    rapidjson::Document muscleClip(&sharedAssets.GetAllocator());
    muscleClip.Parse(R"({ "m_Clip": { "data": { "m_StreamedClip": {
                            "data": [0, 1, 5, 0, 0, 0, 0, 2139095040, 0] } } } })");
    SetField(sharedAssets, kGateRaiseClip, "m_MuscleClip", rapidjson::Value(muscleClip, sharedAssets.GetAllocator()));
}

// The gate controller's one transition leads to state 5 of its layer's 2, stored unchecked by the writer.
void LeadTheGateTransitionNowhere(rapidjson::Document& sharedAssets)
{
    for (rapidjson::Value& object : sharedAssets["objects"].GetArray()) {
        if (object["pathID"].GetInt64() != kGateController)
            continue;
        rapidjson::Value& transition = object["controller"]["layers"][0]["transitions"][0];
        transition.RemoveMember("to");
        transition.AddMember("uncheckedTo", 5, sharedAssets.GetAllocator());
        return;
    }
    ADD_FAILURE() << "no gate controller in the sample's shared assets";
}

// The "avatar" member that describes the gate's avatar; null, with the test failed, when there is none.
rapidjson::Value* GateAvatarDescription(rapidjson::Document& scene)
{
    for (rapidjson::Value& object : scene["objects"].GetArray())
        if (object["pathID"].GetInt64() == kGateAvatar && object.HasMember("avatar"))
            return &object["avatar"];
    ADD_FAILURE() << "no gate avatar in the sample's scene";
    return nullptr;
}

// The gate's avatar stores the bar's parent as node 5 of its 3 nodes.
void HangTheGateBarPastItsNodes(rapidjson::Document& scene)
{
    rapidjson::Value* avatar = GateAvatarDescription(scene);
    if (!avatar)
        return;
    rapidjson::Value parents(rapidjson::kArrayType);
    parents.PushBack(-1, scene.GetAllocator());
    parents.PushBack(5, scene.GetAllocator());
    // The banner below the gate is the avatar's third node.
    parents.PushBack(0, scene.GetAllocator());
    avatar->AddMember("uncheckedParents", parents, scene.GetAllocator());
}

// The gate's avatar gets a human over its own nodes whose scale is stored as 0, which retargeting divides by.
void StoreTheGateAvatarsHumanScaleAsZero(rapidjson::Document& scene)
{
    if (rapidjson::Value* avatar = GateAvatarDescription(scene))
        avatar->AddMember("uncheckedHumanScale", 0, scene.GetAllocator());
}

// The lifting clip's events as given: (time, method) pairs, a time of NaN as no number.
void SetGateLiftEvents(rapidjson::Document& sharedAssets, std::initializer_list<std::pair<double, const char*>> events)
{
    auto& allocator = sharedAssets.GetAllocator();
    rapidjson::Value list(rapidjson::kArrayType);
    for (const auto& [time, method] : events) {
        rapidjson::Value event(rapidjson::kObjectType);
        event.AddMember("time", time, allocator);
        event.AddMember("functionName", rapidjson::Value(method, allocator), allocator);
        event.AddMember("floatParameter", 1, allocator);
        list.PushBack(event, allocator);
    }
    SetField(sharedAssets, kGateLiftClip, "m_Events", std::move(list));
}

// The gate's Animator in the sample's scene.
constexpr int kGateAnimator = 7810;

// Describes the gate's Animator anew by its "animator" member (JSON text); it keeps the gate's controller from
// the shared assets unless the member names one.
void SetGateAnimator(rapidjson::Document& scene, const char* animatorMember)
{
    auto& allocator = scene.GetAllocator();
    rapidjson::Document member(&allocator);
    member.Parse(animatorMember);
    ASSERT_FALSE(member.HasParseError()) << animatorMember;
    if (member.HasMember("controller"))
        FieldsOf(scene, kGateAnimator).RemoveMember("m_Controller");
    for (rapidjson::Value& object : scene["objects"].GetArray())
        if (object["pathID"].GetInt64() == kGateAnimator)
            object["animator"] = rapidjson::Value(member, allocator);
}

// The fountain's spray: its ParticleSystem, described by its "particleSystem" member, and its renderer.
constexpr int kSprayParticleSystem = 7822;
constexpr int kSprayRenderer = 7825;
// The falling crate's trail.
constexpr int kCrateTrail = 7708;
// The pebbles beside it, drawn from the scene's cube mesh, and a path ID free for a broken copy of that mesh.
constexpr int kPebblesRenderer = 7833;
constexpr int kPuckBody = 7904;
constexpr int kHUDCanvas = 7922;
constexpr int kLabelRect = 7911;
constexpr int kBrokenCubeMesh = 7899;

// The ramp's polygon collider and its stored L of six points.
constexpr int kRampPolygon = 23094;

// The ramp polygon's stored path count in the written scene reads 2^31: found by its start (1 path of 6 points,
// the first two at (0, 0) and (2, 0)).
void ClaimHugeRampPathCount(const fs::path& folder)
{
    const fs::path scene = folder / "orbel-player_Data" / "level0";
    std::ifstream in(scene, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const int32_t head[] = {1, 6, 0, 0, 0x40000000, 0};
    const std::string pattern(reinterpret_cast<const char*>(head), sizeof(head));
    const size_t at = bytes.find(pattern);
    ASSERT_NE(at, std::string::npos) << "no ramp polygon in the sample's scene";
    ASSERT_EQ(bytes.find(pattern, at + 1), std::string::npos) << "the ramp polygon's start is not unique";
    const uint32_t claimed = 0x80000000u;
    bytes.replace(at, sizeof(claimed), reinterpret_cast<const char*>(&claimed), sizeof(claimed));
    std::ofstream(scene, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The ramp polygon's L followed by a path holding a NaN and one reaching 2e6 units.
void AddBrokenRampPaths(rapidjson::Document& scene)
{
    auto& allocator = scene.GetAllocator();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    rapidjson::Value paths(rapidjson::kArrayType);
    paths.PushBack(StoredPoints({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, allocator), allocator);
    paths.PushBack(StoredPoints({{3, 3}, {nan, 3}, {4, 4}}, allocator), allocator);
    paths.PushBack(StoredPoints({{5, 5}, {2e6, 5}, {6, 6}}, allocator), allocator);
    rapidjson::Value polygon(rapidjson::kObjectType);
    polygon.AddMember("m_Paths", paths, allocator);
    SetField(scene, kRampPolygon, "m_Points", std::move(polygon));
}

// Null, with the test failed, when the sample's scene has no spray described by its "particleSystem" member.
rapidjson::Value* SprayObject(rapidjson::Document& scene)
{
    for (rapidjson::Value& object : scene["objects"].GetArray())
        if (object["pathID"].GetInt64() == kSprayParticleSystem && object.HasMember("particleSystem"))
            return &object;
    ADD_FAILURE() << "no spray described by its particleSystem member in the sample's scene";
    return nullptr;
}

// The keeper's "flicker" curve in the written scene claims 200 keys where its component holds 3 and its other
// fields: the count is found by the curve's stored start (3 keys, the first at time 0 with value 0.25).
void ClaimMoreKeeperCurveKeys(const fs::path& folder)
{
    const fs::path scene = folder / "orbel-player_Data" / "level0";
    std::ifstream in(scene, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const int32_t head[] = {3, 0, 0x3E800000};
    const std::string pattern(reinterpret_cast<const char*>(head), sizeof(head));
    const size_t at = bytes.find(pattern);
    ASSERT_NE(at, std::string::npos) << "no keeper curve in the sample's scene";
    ASSERT_EQ(bytes.find(pattern, at + 1), std::string::npos) << "the keeper curve's start is not unique";
    const int32_t claimed = 200;
    bytes.replace(at, sizeof(claimed), reinterpret_cast<const char*>(&claimed), sizeof(claimed));
    std::ofstream(scene, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The courtyard's font, baked from its "font" member, in the shared assets.
constexpr int kCourtyardFont = 20;
// The built-in "Arial.ttf", a dynamic font, in the default resources.
constexpr int kBuiltinFont = 10102;
// The lamp post keeper's cursor image.
constexpr int kPointerTexture = 90;
constexpr int kSignSprite = 71;
constexpr int kLampFlare = 81;
constexpr int kLogoGUITexture = 19102;
// A stored 2D texture's mip count, counted from its width: past height, image bytes and format.
constexpr size_t kStoredMipCountFromWidth = 16;

// The stored font ends where its character list would start.
void CutTheFontBeforeItsCharacters(rapidjson::Document& sharedAssets)
{
    for (rapidjson::Value& object : sharedAssets["objects"].GetArray())
        if (object["pathID"].GetInt64() == kCourtyardFont && object.HasMember("font")) {
            ASSERT_FALSE(object.HasMember("cutAt"));
            object.AddMember("cutAt", "m_CharacterRects", sharedAssets.GetAllocator());
            return;
        }
    ADD_FAILURE() << "no font described by its font member in the sample's shared assets";
}

// The font of the path ID made dynamic over the first 100 bytes of its TrueType file: FreeType cannot open them.
void MakeTheFontDynamicOverCutData(rapidjson::Document& description, int64_t font)
{
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    char head[100] = {};
    in.read(head, sizeof(head));
    ASSERT_EQ(in.gcount(), 100);
    rapidjson::Value data(rapidjson::kArrayType);
    for (char byte : head)
        data.PushBack(int(static_cast<signed char>(byte)), description.GetAllocator());
    SetField(description, font, "m_ConvertCase", rapidjson::Value(-2));
    SetField(description, font, "m_FontData", std::move(data));
}

// A serialized file of the sample's own, copied outside the data folder.
fs::path MakeOutsideFile(const fs::path& folder)
{
    const fs::path outside = folder / "outside" / "shared.assets";
    fs::create_directories(outside.parent_path());
    fs::copy_file(folder / "orbel-player_Data" / "sharedassets0.assets", outside);
    return outside;
}

void MakeFifo(const fs::path& path)
{
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

// The keeper's bundle in StreamingAssets, and what replaces it: a container of the nodes as they are, LZMA-streamed
// like the sample's.
fs::path SampleBundle(const fs::path& folder)
{
    return folder / "orbel-player_Data" / "StreamingAssets" / "courtyard.bundle";
}

void ReplaceSampleBundle(const fs::path& folder, const std::vector<PackedArchiveNode>& nodes)
{
    ArchivePackOptions options;
    options.compression = "lzma-streamed";
    std::string error;
    ASSERT_TRUE(PackArchive(nodes, options, SampleBundle(folder).string(), error)) << error;
}

std::vector<uint8_t> BytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// One bad run: how the sample is spoilt, the program's options, and the one line the run must print: each word
// of `expected` must be on it, case aside; a word "a|b" is met by either.
// The object table's row of the object names another class than its data is written as.
void ChangeTableClass(rapidjson::Document& description, int64_t pathID, int classID)
{
    for (rapidjson::Value& object : description["objects"].GetArray())
        if (object["pathID"].GetInt64() == pathID)
            object.AddMember("tableClassID", classID, description.GetAllocator());
}

void SpoilNetworkManager(const fs::path&, rapidjson::Document& managers)
{
    auto& allocator = managers.GetAllocator();
    SetField(managers, kNetworkManager, "m_Sendrate", rapidjson::Value(std::numeric_limits<double>::quiet_NaN()));
    rapidjson::Value guid(rapidjson::kObjectType);
    guid.AddMember("data[0]", 1u, allocator);
    guid.AddMember("data[1]", 2u, allocator);
    guid.AddMember("data[2]", 3u, allocator);
    guid.AddMember("data[3]", 4u, allocator);
    rapidjson::Value prefab(rapidjson::kObjectType);
    prefab.AddMember("m_FileID", 0, allocator);
    prefab.AddMember("m_PathID", kMissingPathID, allocator);
    rapidjson::Value entry(rapidjson::kObjectType);
    entry.AddMember("first", std::move(guid), allocator);
    entry.AddMember("second", std::move(prefab), allocator);
    rapidjson::Value prefabs(rapidjson::kArrayType);
    prefabs.PushBack(std::move(entry), allocator);
    SetField(managers, kNetworkManager, "m_AssetToPrefab", std::move(prefabs));
}

// The sample's variant collection lists a shader that is not there and a pass type past the light modes for the
// shader that is: neither takes part, and the marker still records its buffer.
void SpoilTheCourtyardVariants(rapidjson::Document& scene)
{
    constexpr int64_t kCourtyardVariants = 9202;
    constexpr int64_t kLitShader = 5100;
    constexpr int64_t kMissingShader = 9299;
    auto& allocator = scene.GetAllocator();
    rapidjson::Value shaders(rapidjson::kArrayType);
    for (const int64_t shader : {kMissingShader, kLitShader}) {
        rapidjson::Value variants(rapidjson::kArrayType);
        for (const int passType : shader == kLitShader ? std::vector<int>{99} : std::vector<int>{4, 5}) {
            rapidjson::Value variant(rapidjson::kObjectType);
            variant.AddMember("keywords", "DIRECTIONAL", allocator);
            variant.AddMember("passType", passType, allocator);
            variants.PushBack(variant, allocator);
        }
        rapidjson::Value info(rapidjson::kObjectType);
        info.AddMember("variants", variants, allocator);
        rapidjson::Value entry(rapidjson::kObjectType);
        entry.AddMember("first", Reference(scene, shader), allocator);
        entry.AddMember("second", info, allocator);
        shaders.PushBack(entry, allocator);
    }
    SetField(scene, kCourtyardVariants, "m_Shaders", std::move(shaders));
}

struct BadDataCase
{
    const char* name;
    // Gets the program's folder (the sample's data in "orbel-player_Data") and the description to rewrite.
    void (*spoil)(const fs::path& folder, rapidjson::Document& description);
    const char* file; // the data file written from the changed description, or null when none is
    const char* options;
    std::vector<const char*> expected;
    // The expected line is one the clean sample prints too: the run shows the bad data changed nothing.
    bool cleanRunPrintsIt = false;
    // The run ends as a clean one does, with exit 0.
    bool exitsWithZero = false;
};

void PrintTo(const BadDataCase& test, std::ostream* out)
{
    *out << test.name;
}

std::string Lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool LineHasAll(const std::string& line, const std::vector<const char*>& words)
{
    const std::string lowered = Lowered(line);
    for (const char* word : words) {
        bool found = false;
        std::string alternatives = Lowered(word);
        for (size_t start = 0; !found && start <= alternatives.size();) {
            size_t end = alternatives.find('|', start);
            if (end == std::string::npos)
                end = alternatives.size();
            found = lowered.find(alternatives.substr(start, end - start)) != std::string::npos;
            start = end + 1;
        }
        if (!found)
            return false;
    }
    return true;
}

bool HasLineWithAll(const std::string& output, const std::vector<const char*>& words)
{
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        if (LineHasAll(output.substr(start, end - start), words))
            return true;
        start = end + 1;
    }
    return false;
}

constexpr int64_t kDoubleComputeShader = 180;

const BadDataCase kBadDataCases[] = {
    {"DanglingChild",
     [](const fs::path&, rapidjson::Document& scene) {
         SetChildren(scene, kLampPostTransform, {kLampTransform, kMissingPathID});
     },
     "level0",
     "-batchmode -nolog",
     {"transform", "child"}},
    {"UnlistedTransform",
     [](const fs::path&, rapidjson::Document& scene) {
         SetField(scene, kFountainObject, "m_Component", rapidjson::Value(rapidjson::kArrayType));
     },
     "level0",
     "-batchmode -nolog",
     {"transform", "gameobject|game object|component"}},
    {"ChildListedTwice",
     [](const fs::path&, rapidjson::Document& scene) {
         SetChildren(scene, kLampPostTransform, {kLampTransform, kLampTransform});
     },
     "level0",
     "-batchmode -nolog",
     {"child", "multiple|twice|more than once|duplicate|again"}},
    {"ChildListedUnderAnotherParentToo",
     [](const fs::path&, rapidjson::Document& scene) { SetChildren(scene, kFountainTransform, {kLampTransform}); },
     "level0",
     "-batchmode -nolog",
     {"child", "parent"}},
    {"TransformIsItsOwnParent",
     [](const fs::path&, rapidjson::Document& scene) { SetFather(scene, kBenchTransform, kBenchTransform); },
     "level0",
     "-batchmode -nolog",
     {"Bench", "parent|ancestor|cycle|loop"}},
    {"TwoTransformsAreEachOthersParent",
     [](const fs::path&, rapidjson::Document& scene) {
         SetFather(scene, kBenchTransform, kFountainTransform);
         SetChildren(scene, kFountainTransform, {kBenchTransform});
         SetFather(scene, kFountainTransform, kBenchTransform);
         SetChildren(scene, kBenchTransform, {kFountainTransform});
     },
     "level0",
     "-batchmode -nolog",
     {"Bench|Fountain", "parent|ancestor|cycle|loop"}},
    {"TransformListsItselfAsItsChild",
     [](const fs::path&, rapidjson::Document& scene) { SetChildren(scene, kBenchTransform, {kBenchTransform}); },
     "level0",
     "-batchmode -nolog",
     {"transform|Bench", "child|parent|ancestor|cycle|loop"}},
    // A manager row naming another class: the object is reported and its slot stays empty (it was deleted twice
    // at quit, once as what it is and once through the slot).
    {"TimeManagerRowNamesAGameObject",
     [](const fs::path&, rapidjson::Document& managers) { ChangeTableClass(managers, kTimeManager, 1); },
     "globalgamemanagers",
     "-batchmode -nolog",
     {"game manager at path ID 8", "GameObject (1), not TimeManager (5)"}},
    {"PhysicsManagerRowNamesTheTimeManager",
     [](const fs::path&, rapidjson::Document& managers) { ChangeTableClass(managers, kPhysicsManager, 5); },
     "globalgamemanagers",
     "-batchmode -nolog",
     {"game manager at path ID 10", "TimeManager (5), not PhysicsManager (55)"}},
    {"AudioManagerRowNamesThePhysicsManager",
     [](const fs::path&, rapidjson::Document& managers) { ChangeTableClass(managers, kAudioManager, 55); },
     "globalgamemanagers",
     "-batchmode -nolog",
     {"game manager at path ID 4", "PhysicsManager (55), not AudioManager (11)"}},
    // The time manager's steps are clamped without a word; before that the first frame never ended.
    {"ZeroFixedTimestep",
     [](const fs::path&, rapidjson::Document& managers) {
         SetField(managers, kTimeManager, "Fixed Timestep", rapidjson::Value(0.0));
         // The clamped 0.1 ms step runs up to maximum-step / 0.1 ms physics steps in a slow frame, which makes the
         // next frame slower: on a loaded machine the run outlived its time limit. A 10 ms maximum keeps it to 100.
         SetField(managers, kTimeManager, "Maximum Allowed Timestep", rapidjson::Value(0.01));
     },
     "globalgamemanagers",
     "-batchmode -nolog",
     {kRanThrough}},
    {"NegativeFixedTimestep",
     [](const fs::path&, rapidjson::Document& managers) {
         SetField(managers, kTimeManager, "Fixed Timestep", rapidjson::Value(-0.02));
         // Clamped to the same 0.1 ms step: the same 10 ms maximum keeps slow frames to 100 physics steps.
         SetField(managers, kTimeManager, "Maximum Allowed Timestep", rapidjson::Value(0.01));
     },
     "globalgamemanagers",
     "-batchmode -nolog",
     {kRanThrough}},
    // Gravity that is no number loads as the default and a matrix of 20 words reads its missing rows as all ones:
    // the puck still reports the default gravity.
    {"Physics2DGravityNaNAndShortLayerMatrix",
     [](const fs::path&, rapidjson::Document& managers) {
         auto& allocator = managers.GetAllocator();
         rapidjson::Value gravity(rapidjson::kObjectType);
         gravity.AddMember("x", std::numeric_limits<double>::quiet_NaN(), allocator);
         gravity.AddMember("y", std::numeric_limits<double>::quiet_NaN(), allocator);
         SetField(managers, kPhysics2DSettings, "m_Gravity", std::move(gravity));
         rapidjson::Value matrix(rapidjson::kArrayType);
         for (int row = 0; row < 20; ++row)
             matrix.PushBack(rapidjson::Value(0xFFFFFFF0u), allocator);
         SetField(managers, kPhysics2DSettings, "m_LayerCollisionMatrix", std::move(matrix));
     },
     "globalgamemanagers",
     "-batchmode -nolog",
     {"2D gravity (0.00, -9.81)"},
     true},
    // A send rate that is no number never sends state, and a prefab entry naming a missing object is only a key:
    // the courier still serves and closes.
    {"NetworkSendRateNaNAndMissingPrefabServes", SpoilNetworkManager, "globalgamemanagers", "-batchmode -nolog",
     {"Courier serving: peer type 1, player 0"},
     true},
    {"NetworkSendRateNaNAndMissingPrefabCloses", SpoilNetworkManager, "globalgamemanagers", "-batchmode -nolog",
     {"Courier closed (19)"},
     true},
    // The turnstile's view observes an object the file lacks: the view loads, reports its ID and sends nothing.
    {"TurnstileViewObservesAMissingObject",
     [](const fs::path&, rapidjson::Document& scene) {
         rapidjson::Document reference(&scene.GetAllocator());
         reference.Parse(R"({ "m_FileID": 0, "m_PathID": 99, "missing": true })");
         SetField(scene, kTurnstileView, "m_Observed", rapidjson::Value(reference, scene.GetAllocator()));
     },
     "level0",
     "-batchmode -nolog",
     {"Turnstile view SceneID: 1 Level Prefix: 0, mode 1, group 0"},
     true,
     true},
    // The courier's view claims the turnstile's scene ID: it is given a free one, and its greeting still runs.
    {"CourierViewTakesTheTurnstilesViewID",
     [](const fs::path&, rapidjson::Document& scene) {
         rapidjson::Document id(&scene.GetAllocator());
         id.Parse(R"({ "m_ID": 1, "m_Type": 1 })");
         SetField(scene, kCourierView, "m_ViewID", rapidjson::Value(id, scene.GetAllocator()));
     },
     "level0",
     "-batchmode -nolog",
     {"Courier greeted by player -1: courtyard 3"},
     true,
     true},
    // Solver settings outside their ranges are clamped on load (iterations to 1 and the largest kept, the velocity
    // threshold that is no number and the negative skin radius to their low bound): the puck still lands.
    {"Physics2DSolverSettingsOutOfRange",
     [](const fs::path&, rapidjson::Document& managers) {
         SetField(managers, kPhysics2DSettings, "m_VelocityIterations", rapidjson::Value(0));
         SetField(managers, kPhysics2DSettings, "m_PositionIterations", rapidjson::Value(INT32_MAX));
         SetField(managers, kPhysics2DSettings, "m_VelocityThreshold",
                  rapidjson::Value(std::numeric_limits<double>::quiet_NaN()));
         SetField(managers, kPhysics2DSettings, "m_MinPenetrationForPenalty", rapidjson::Value(-1.0));
         SetField(managers, kPhysics2DSettings, "m_MaxTranslationSpeed", rapidjson::Value(1e30));
     },
     "globalgamemanagers",
     "-batchmode -nolog",
     {"Puck landed on Ledge at"},
     true},
    // An area list of 40 entries whose area 0 is still called "Default": the first 32 are read, area 0 as "Walkable",
    // and the surveyor still finds its areas.
    {"NavMeshAreasFortyEntriesAndTheOldDefaultName",
     [](const fs::path&, rapidjson::Document& managers) {
         auto& allocator = managers.GetAllocator();
         rapidjson::Value areas(rapidjson::kArrayType);
         const char* named[] = {"Default", "Not Walkable", "Jump", "Gravel"};
         for (int index = 0; index < 40; ++index) {
             rapidjson::Value area(rapidjson::kObjectType);
             const std::string name = index < 4 ? named[index] : index < 32 ? "" : "Extra " + std::to_string(index);
             area.AddMember("name", rapidjson::Value(name.c_str(), allocator), allocator);
             area.AddMember("cost", index == 2 ? 2.0 : index == 3 ? 3.0 : 1.0, allocator);
             areas.PushBack(area, allocator);
         }
         SetField(managers, kNavMeshAreas, "areas", std::move(areas));
     },
     "globalgamemanagers",
     "-batchmode -nolog",
     {"Areas: Jump 2 (cost 2.00), Gravel 3 (cost 3.00)"},
     true},
    // One quality level, in force, whose frame wait would last for years.
    {"HugeVSyncCount",
     [](const fs::path&, rapidjson::Document& managers) {
         rapidjson::Value level(rapidjson::kObjectType);
         level.AddMember("name", "Slow", managers.GetAllocator());
         level.AddMember("vSyncCount", INT32_MAX, managers.GetAllocator());
         rapidjson::Value levels(rapidjson::kArrayType);
         levels.PushBack(level, managers.GetAllocator());
         SetField(managers, kQualitySettings, "m_QualitySettings", std::move(levels));
         SetField(managers, kQualitySettings, "m_CurrentQuality", rapidjson::Value(0));
     },
     "globalgamemanagers",
     "-batchmode -nolog",
     {kRanThrough}},
    // The clip keeps its curves but not its muscle clip; the gate's script still reads the clip.
    {"ClipStreamedKeyNamesAMissingCurve",
     [](const fs::path&, rapidjson::Document& sharedAssets) { NameAMissingStreamedCurve(sharedAssets); },
     "sharedassets0.assets",
     "-batchmode -nolog",
     {"GateRaise", "muscle clip"}},
    // Without its muscle clip the raise is no Animator's to sample: its curves pose the bar half-way instead.
    {"SampledClipWithoutItsMuscleClip",
     [](const fs::path&, rapidjson::Document& sharedAssets) { NameAMissingStreamedCurve(sharedAssets); },
     "sharedassets0.assets",
     "-batchmode -nolog",
     {"Gate sampled GateRaise at 0.50 s: bar at 1.00"},
     true},
    // A damaged avatar is used as empty: the Animator samples the raise without a skeleton of its own.
    {"SampledOntoAnAvatarUsedAsEmpty",
     [](const fs::path&, rapidjson::Document& scene) { HangTheGateBarPastItsNodes(scene); },
     "level0",
     "-batchmode -nolog",
     {"Gate sampled GateRaise at 0.50 s: bar at 1.00"},
     true},
    // Nor through an Animator whose controller kept no blob, whose parameter layout the sampling would take.
    {"SampledThroughAControllerWithoutItsBlob",
     [](const fs::path&, rapidjson::Document& sharedAssets) { LeadTheGateTransitionNowhere(sharedAssets); },
     "sharedassets0.assets",
     "-batchmode -nolog",
     {"Gate sampled GateRaise at 0.50 s: bar at 1.00"},
     true},
    // The controller keeps no blob; the gate's script still lists its clips.
    {"ControllerTransitionLeadsPastItsStates",
     [](const fs::path&, rapidjson::Document& sharedAssets) { LeadTheGateTransitionNowhere(sharedAssets); },
     "sharedassets0.assets",
     "-batchmode -nolog",
     {"GateController", "damaged"}},
    // The avatar is used as empty; nothing else of the scene depends on it yet.
    {"AvatarNodeHangsPastItsNodes",
     [](const fs::path&, rapidjson::Document& scene) { HangTheGateBarPastItsNodes(scene); },
     "level0",
     "-batchmode -nolog",
     {"GateAvatar", "damaged"}},
    // Refused by the load check, naming the field, before any step could divide by the scale.
    {"AvatarHumanScaleZero",
     [](const fs::path&, rapidjson::Document& scene) { StoreTheGateAvatarsHumanScaleAsZero(scene); },
     "level0",
     "-batchmode -nolog",
     {"GateAvatar", "damaged", "m_Human.m_Scale"}},
    // Clip events name script methods: one the keeper has only with two parameters is reported, the bar still rises.
    {"ClipEventNamesAMethodWithTwoParameters",
     [](const fs::path&, rapidjson::Document& sharedAssets) { SetGateLiftEvents(sharedAssets, {{0.5, "Invoke"}}); },
     "sharedassets0.assets",
     "-batchmode -nolog",
     {"Failed to call AnimationEvent Invoke of class GateKeeper."},
     false,
     true},
    // Stored out of order, with a time that is no number and one far outside the clip: the event in the clip's
    // range still fires, once.
    {"ClipEventsOutOfOrderWithATimeOfNoNumber",
     [](const fs::path&, rapidjson::Document& sharedAssets) {
         SetGateLiftEvents(sharedAssets, {{std::numeric_limits<double>::quiet_NaN(), "BarHalfway"},
                                          {0.5, "BarHalfway"},
                                          {-1e30, "BarHalfway"},
                                          {0.25, "Missing"}});
     },
     "sharedassets0.assets",
     "-batchmode -nolog",
     {"Gate event BarHalfway at 0.50, float 1.00"},
     true,
     true},
    // An override controller that names itself as its base has nothing to play: the Animator stays unbound.
    {"OverrideControllerIsItsOwnBase",
     [](const fs::path&, rapidjson::Document& sharedAssets) {
         SetField(sharedAssets, kGateOverride, "m_Controller", Reference(sharedAssets, kGateOverride));
     },
     "sharedassets0.assets",
     "-batchmode -nolog",
     {"Gate", "animator", "initialized", "False"}},
    // Stored Animators load whatever their references and modes say and run as far as those allow.
    {"AnimatorControllerMissing",
     [](const fs::path&, rapidjson::Document& scene) {
         SetGateAnimator(scene, R"({ "controller": { "m_FileID": 0, "m_PathID": 99, "missing": true },
                                     "avatar": { "m_PathID": 7809 } })");
     },
     "level0",
     "-batchmode -nolog",
     // Nothing to bind: the keeper finds the Animator unbound, and its parameter finds nothing to set.
     {"Gate", "animator", "initialized", "False"}},
    {"AnimatorUpdateModeOutOfRange",
     [](const fs::path&, rapidjson::Document& scene) {
         SetGateAnimator(scene, R"({ "avatar": { "m_PathID": 7809 }, "updateMode": 7, "cullingMode": -3 })");
     },
     "level0",
     "-batchmode -nolog",
     // Unknown modes play as the normal ones: the controller still moves.
     {"Gate", "state", "Up"},
     true},
    {"AnimatorInTheOlderLayout",
     [](const fs::path&, rapidjson::Document& scene) {
         SetGateAnimator(scene, R"({ "avatar": { "m_PathID": 7809 }, "animatePhysics": true })");
     },
     "level0",
     "-batchmode -nolog",
     // Read as animating with physics: the controller moves in the fixed steps.
     {"Gate", "state", "Up"},
     true},
    // The stored puck body ends where its gravity scale would start: the reader refuses the scene's file.
    {"PuckBodyCutShort",
     [](const fs::path&, rapidjson::Document& scene) {
         for (rapidjson::Value& object : scene["objects"].GetArray())
             if (object["pathID"].GetInt64() == kPuckBody)
                 object.AddMember("cutAt", "m_GravityScale", scene.GetAllocator());
     },
     "level0",
     "-batchmode -nolog",
     {"level0", "corrupted"}},
    // The ramp polygon's path count reads 2^31: the reader refuses the scene's file.
    {"RampPolygonPathCountOf2To31",
     [](const fs::path& folder, rapidjson::Document&) { ClaimHugeRampPathCount(folder); },
     nullptr,
     "-batchmode -nolog",
     {"level0", "corrupted"}},
    // Paths with a NaN or a point 2e6 units away are skipped; the L still becomes its pieces.
    {"RampPolygonPathsWithANaNAndAFarPoint",
     [](const fs::path&, rapidjson::Document& scene) { AddBrokenRampPaths(scene); },
     "level0",
     "-batchmode -nolog",
     {"Ramp polygon ", "shapes, error state 0; edge 3 segments in 3 shapes"},
     true,
     true},
    // A mass that is no number and a gravity scale of 1e30 are clamped on load: the puck still lands.
    {"PuckBodyNaNMassAndHugeGravityScale",
     [](const fs::path&, rapidjson::Document& scene) {
         SetField(scene, kPuckBody, "m_Mass", rapidjson::Value(std::numeric_limits<double>::quiet_NaN()));
         SetField(scene, kPuckBody, "m_GravityScale", rapidjson::Value(1e30));
     },
     "level0",
     "-batchmode -nolog",
     {"Puck landed on Ledge at"},
     true},
    // The anchor and break force are clamped on load (the hinge breaks at once) and the old slider is converted.
    {"PaddleHingeNaNAnchorAndNegativeBreakForceBesideAnOldSlider",
     &SpoilPaddleHingeBesideAnOldSlider,
     "level0",
     "-batchmode -nolog",
     {"Paddle hinge broke"},
     true,
     true},
    // The target loads as zero (and is configured from the kite's place), the frequency is clamped and the torque
    // zeroed: the kite still holds against its joint.
    {"KiteTargetNaNFrequencyHugeAndInfiniteTorque",
     &SpoilKiteJointAndForce,
     "level0",
     "-batchmode -nolog",
     {"Kite holds against its target joint with 1.0"},
     true,
     true},
    // The stored spray ends where its emission rate would start: the reader refuses the scene's file.
    {"SprayCutInsideItsEmissionModule",
     [](const fs::path&, rapidjson::Document& scene) {
         rapidjson::Value* spray = SprayObject(scene);
         ASSERT_NE(spray, nullptr);
         ASSERT_FALSE(spray->HasMember("cutAt"));
         spray->AddMember("cutAt", "EmissionModule.rate", scene.GetAllocator());
     },
     "level0",
     "-batchmode -nolog",
     {"level0", "corrupted"}},
    // Only four bursts exist: a stored count of 200 does not stop the run, and the spray still plays (the clamp
    // itself is the emission module tests' concern).
    {"SprayBurstCountPastTheFourBursts",
     [](const fs::path&, rapidjson::Document& scene) {
         rapidjson::Value* spray = SprayObject(scene);
         ASSERT_NE(spray, nullptr);
         rapidjson::Value& system = (*spray)["particleSystem"];
         ASSERT_TRUE(system.IsObject() && system.HasMember("emission") && system["emission"].IsObject());
         ASSERT_FALSE(system["emission"].HasMember("burstCount"));
         system["emission"].AddMember("burstCount", 200, scene.GetAllocator());
     },
     "level0",
     "-batchmode -nolog",
     {"Spray playing True, duration 2.00 s"},
     true},
    // The spray's shape stored as type 99 with a radius below 0 and an angle of 120: read as the skinned mesh
    // renderer shape (the last type), which has no renderer to emit from, so the splash starts at the emitter
    // heading along its axis.
    {"SprayShapeOfAnUnknownTypeAndSizes",
     [](const fs::path&, rapidjson::Document& scene) {
         rapidjson::Value* spray = SprayObject(scene);
         ASSERT_NE(spray, nullptr);
         rapidjson::Value& shape = (*spray)["particleSystem"]["shape"];
         ASSERT_TRUE(shape.IsObject() && shape.HasMember("type") && shape.HasMember("radius"));
         shape["type"].SetInt(99);
         shape["radius"].SetDouble(-3.0);
         shape["angle"].SetDouble(120.0);
     },
     "level0",
     "-batchmode -nolog",
     {"Spray splash: 10 particles within 0.05 m of the emitter, widest heading 0.00 degrees"},
     false,
     true},
    // The spray's renderer with a render mode no quad writer knows and a largest size that is not a number, drawn
    // on a real device: nothing of it is drawn and the spray still plays and counts.
    {"SprayRendererWithAnUnknownModeAndNoLargestSize",
     [](const fs::path&, rapidjson::Document& scene) {
         SetField(scene, kSprayRenderer, "m_RenderMode", rapidjson::Value(9));
         SetField(scene, kSprayRenderer, "m_MaxParticleSize",
                  rapidjson::Value(std::numeric_limits<double>::quiet_NaN()));
     },
     "level0",
     "-nolog -force-glcore",
     {"Spray has", "particles"},
     true},
    // The crate's trail with a lifetime below 0 and a minimum distance that is no number, drawn on a real device:
    // every point expires in the frame it was recorded, so no ribbon is built, and the crate still falls and lands.
    {"CrateTrailWithANegativeTimeAndNoMinimumDistance",
     [](const fs::path&, rapidjson::Document& scene) {
         SetField(scene, kCrateTrail, "m_Time", rapidjson::Value(-1.0));
         SetField(scene, kCrateTrail, "m_MinVertexDistance",
                  rapidjson::Value(std::numeric_limits<double>::quiet_NaN()));
     },
     "level0",
     "-nolog -force-glcore",
     {"Crate landed at height"},
     true},
    // Built-in resources without the GUI's clipped texture and text shaders, drawn on a real device: the overlay's
    // label has no materials to draw with and draws nothing, frame after frame, until the crate has landed.
    {"BuiltinResourcesWithoutTheGUIShaders",
     [](const fs::path&, rapidjson::Document& resources) {
         rapidjson::Value& objects = resources["objects"];
         for (rapidjson::Value* object = objects.Begin(); object != objects.End();) {
             const int64_t pathID = (*object)["pathID"].GetInt64();
             object = pathID == 9000 || pathID == 9001 ? objects.Erase(object) : object + 1;
         }
     },
     "Resources/orbel default resources",
     "-nolog -force-glcore",
     {"Crate landed at height"},
     true},
    // The game skin's button style naming a texture the resources lack, drawn on a real device: the button has no
    // background, the overlay still finds the skin and its style by name, and the run ends cleanly. (A clean batch
    // run draws no GUI, so it never prints the line.)
    {"GameSkinButtonNamingAMissingTexture",
     [](const fs::path&, rapidjson::Document& resources) {
         auto& allocator = resources.GetAllocator();
         for (rapidjson::Value& object : resources["objects"].GetArray()) {
             if (object["pathID"].GetInt64() != kGameSkin)
                 continue;
             rapidjson::Value missing(rapidjson::kObjectType);
             missing.AddMember("m_FileID", 0, allocator);
             missing.AddMember("m_PathID", kMissingPathID, allocator);
             missing.AddMember("missing", true, allocator);
             object["fields"]["m_button"]["m_Normal"]["m_Background"] = missing;
         }
     },
     "Resources/orbel default resources",
     "-nolog -force-glcore",
     {"Overlay skin GameSkin, button style button"},
     false,
     true},
    // The pebbles drawn from a copy of the cube whose second triangle names vertex 40 of its 24: the mesh is left
    // out of the pebbles' draw and the run goes on.
    {"PebblesMeshNamingAVertexPastItsEnd",
     [](const fs::path&, rapidjson::Document& scene) {
         auto& allocator = scene.GetAllocator();
         rapidjson::Value copy;
         for (rapidjson::Value& object : scene["objects"].GetArray())
             if (object["pathID"].GetInt64() == kCubeMesh)
                 copy.CopyFrom(object, allocator);
         ASSERT_TRUE(copy.IsObject());
         copy["pathID"].SetInt64(kBrokenCubeMesh);
         rapidjson::Value& indexBytes = copy["fields"]["m_IndexBuffer"];
         ASSERT_GT(indexBytes.Size(), 8u);
         indexBytes[6].SetInt(40);
         indexBytes[7].SetInt(0);
         scene["objects"].PushBack(copy, allocator);
         SetField(scene, kPebblesRenderer, "m_Mesh", Reference(scene, kBrokenCubeMesh));
     },
     "level0",
     "-nolog -force-glcore",
     {"Spray has", "particles"},
     true},
    // The configuration dialog's banner claims 8192 rows of 8192 pixels in a hundred bytes: the dialog opens without
    // a banner and the game plays on.
    {"ScreenSelectorBannerClaimsMoreThanItHolds",
     [](const fs::path& folder, rapidjson::Document&) {
         std::string bytes(100, '\x7f');
         const unsigned char header[] = {'B', 'M', 100, 0, 0, 0, 0, 0, 0, 0, 54, 0,    0,    0, 40, 0, 0, 0,
                                         0,   32,  0,   0, 0, 32, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0};
         bytes.replace(0, sizeof(header), reinterpret_cast<const char*>(header), sizeof(header));
         std::ofstream(folder / "orbel-player_Data" / "ScreenSelector.bmp", std::ios::binary) << bytes;
     },
     nullptr,
     "-nolog -force-glcore -show-screen-selector",
     {"Spray has", "particles"},
     true,
     true},
    // The banner's middle row weighted to bone 5 of its 2, seen by the camera on a real device: the renderer is not
    // skinned and the run goes on.
    {"BannerWeightNamingBoneFive",
     [](const fs::path&, rapidjson::Document& scene) {
         for (rapidjson::Value& object : scene["objects"].GetArray())
             if (object["pathID"].GetInt64() == kBannerMesh)
                 object["fields"]["m_Skin"][2]["boneIndex[0]"].SetInt(5);
     },
     "level0",
     "-nolog -force-glcore",
     {"Bone influences do not match bones."}},
    // The banner without bones over a mesh that names one bone for its two bind poses: each binding attempt says so,
    // the strip stays in its bind pose and the run ends by itself.
    {"BannerWithoutBonesAndABoneHashShort",
     [](const fs::path&, rapidjson::Document& scene) {
         SetField(scene, kBannerRenderer, "m_Bones", rapidjson::Value(rapidjson::kArrayType));
         for (rapidjson::Value& object : scene["objects"].GetArray())
             if (object["pathID"].GetInt64() == kBannerMesh)
                 object["fields"]["m_BoneNameHashes"].PopBack();
     },
     "level0",
     "-batchmode -nolog",
     {"Bones do not match bindpose."}},
    // The reader reports the file; the font keeps no glyphs, the label still lays out its (invisible) quads and the
    // run ends by itself.
    {"FontCutBeforeItsCharacterList",
     [](const fs::path&, rapidjson::Document& sharedAssets) { CutTheFontBeforeItsCharacters(sharedAssets); },
     "sharedassets0.assets",
     "-batchmode -nolog",
     {"sharedassets0", "corrupted"}},
    // The stored wind asset ends inside its second branch level: the reader reports the file and the run ends by
    // itself.
    {"WindAssetCutInsideItsBranchLevel",
     [](const fs::path&, rapidjson::Document& sharedAssets) {
         for (rapidjson::Value& object : sharedAssets["objects"].GetArray())
             if (std::string(object["class"].GetString()) == "SpeedTreeWindAsset") {
                 ASSERT_FALSE(object.HasMember("cutAt"));
                 object.AddMember("cutAt", "m_Wind.m_sParams.BranchLevel2", sharedAssets.GetAllocator());
                 return;
             }
         ADD_FAILURE() << "no wind asset in the sample's shared assets";
     },
     "sharedassets0.assets",
     "-batchmode -nolog",
     {"sharedassets0", "corrupted"}},
    // A dynamic font whose data FreeType cannot open reports it and keeps to its names and the system's fonts;
    // the run goes on to its end.
    {"DynamicFontOverDataCutTo100Bytes",
     [](const fs::path&, rapidjson::Document& sharedAssets) {
         MakeTheFontDynamicOverCutData(sharedAssets, kCourtyardFont);
     },
     "sharedassets0.assets",
     "-batchmode -nolog",
     {"Failed to load font from memory"}},
    // The stored "Double" lists 40 input buffers and ends where its kernel's code would start, so its code length
    // lies past its end: the reader refuses the file and the run goes on to its end.
    {"ComputeShaderWithFortyInputsCutBeforeItsCode",
     [](const fs::path&, rapidjson::Document& sharedAssets) {
         for (rapidjson::Value& object : sharedAssets["objects"].GetArray()) {
             if (object["pathID"].GetInt64() != kDoubleComputeShader)
                 continue;
             auto& allocator = sharedAssets.GetAllocator();
             rapidjson::Value& kernel = object["fields"]["variants"][0]["kernels"][0];
             rapidjson::Value inputs(rapidjson::kArrayType);
             for (int index = 0; index < 40; ++index) {
                 rapidjson::Value input(kernel["outBuffers"][0], allocator);
                 input["bindPoint"].SetInt(index);
                 inputs.PushBack(input, allocator);
             }
             kernel.AddMember("inBuffers", inputs, allocator);
             object.AddMember("cutAt", "variants[0].kernels[0].code", allocator);
             return;
         }
         ADD_FAILURE() << "no \"Double\" compute shader in the sample's shared assets";
     },
     "sharedassets0.assets",
     "-batchmode -nolog",
     {"sharedassets0", "corrupted"}},
    // A stored canvas in a render mode past the three and on a display no one has draws nowhere; the run goes on
    // and the label still reports its canvas.
    {"HUDCanvasWithAnUnknownModeAndDisplay",
     [](const fs::path&, rapidjson::Document& scene) {
         SetField(scene, kHUDCanvas, "m_RenderMode", rapidjson::Value(7));
         SetField(scene, kHUDCanvas, "m_TargetDisplay", rapidjson::Value(40));
     },
     "level0",
     "-batchmode -nolog",
     {"Label on HUD: overlay False, root True, 1 material"}},
    // A label placed past any float range has corners no screen point lies on: both answers are false, nothing
    // divides by an edge's height of 0 and the run goes on.
    {"LabelRectFarOutside",
     [](const fs::path&, rapidjson::Document& scene) {
         rapidjson::Value position(rapidjson::kObjectType);
         position.AddMember("x", 3.0e38, scene.GetAllocator());
         position.AddMember("y", -3.0e38, scene.GetAllocator());
         SetField(scene, kLabelRect, "m_AnchoredPosition", std::move(position));
         rapidjson::Value size(rapidjson::kObjectType);
         size.AddMember("x", 3.0e38, scene.GetAllocator());
         size.AddMember("y", 0.0, scene.GetAllocator());
         SetField(scene, kLabelRect, "m_SizeDelta", std::move(size));
     },
     "level0",
     "-batchmode -nolog",
     {"Label holds screen point (100, 440): False, (100, 100): False"}},
    // A stored sorting grid far outside 0..1 (either way) still batches the label in bounded work.
    {"HUDCanvasWithAnAbsurdSortingGrid",
     [](const fs::path&, rapidjson::Document& scene) {
         SetField(scene, kHUDCanvas, "m_SortingBucketNormalizedSize", rapidjson::Value(-3.0e38));
     },
     "level0",
     "-batchmode -nolog",
     {"Label mesh 40 vertices, 60 indices"},
     true},
    {"HUDCanvasWithAHugeSortingGrid",
     [](const fs::path&, rapidjson::Document& scene) {
         SetField(scene, kHUDCanvas, "m_SortingBucketNormalizedSize", rapidjson::Value(3.0e38));
     },
     "level0",
     "-batchmode -nolog",
     {"Label mesh 40 vertices, 60 indices"},
     true},
    // Only what the clip's data holds is set aside for its muscle clip.
    {"HugeMuscleClipSize",
     [](const fs::path&, rapidjson::Document& sharedAssets) {
         SetField(sharedAssets, kGateRaiseClip, "m_MuscleClipSize", rapidjson::Value(UINT32_MAX));
     },
     "sharedassets0.assets",
     "-batchmode -nolog",
     {kRanThrough}},
    {"ExternalFileLinkedFromOutside",
     [](const fs::path& folder, rapidjson::Document& sharedAssets) {
         fs::create_symlink(MakeOutsideFile(folder), folder / "orbel-player_Data" / "linked.assets");
         PreloadFromExternalFile(sharedAssets, "linked.assets");
     },
     "sharedassets0.assets",
     "-batchmode -nolog",
     {"linked.assets", "refused"}},
    {"ExternalFileInALinkedFolder",
     [](const fs::path& folder, rapidjson::Document& sharedAssets) {
         fs::create_directory_symlink(MakeOutsideFile(folder).parent_path(), folder / "orbel-player_Data" / "linked");
         PreloadFromExternalFile(sharedAssets, "linked/shared.assets");
     },
     "sharedassets0.assets",
     "-batchmode -nolog",
     {"linked/shared.assets", "refused"}},
    {"ExternalFileIsAFifo",
     [](const fs::path& folder, rapidjson::Document& sharedAssets) {
         MakeFifo(folder / "orbel-player_Data" / "stream.assets");
         PreloadFromExternalFile(sharedAssets, "stream.assets");
     },
     "sharedassets0.assets",
     "-batchmode -nolog",
     {"stream.assets", "regular|fifo|pipe|special|open|refused|load|read"}},
    // Without an enabled camera on a game object tagged "MainCamera" scripts find none.
    {"MainCameraDisabled",
     [](const fs::path&, rapidjson::Document& scene) {
         SetField(scene, kMainCamera, "m_Enabled", rapidjson::Value(0));
     },
     "level0",
     "-batchmode -nolog",
     {"Keeper's view comes from no main camera"}},
    {"MainCameraTagUndefined",
     [](const fs::path&, rapidjson::Document& scene) {
         SetField(scene, kMainCameraObject, "m_Tag", rapidjson::Value(60000));
     },
     "level0",
     "-batchmode -nolog",
     {"Keeper's view comes from no main camera"}},
    // The mapping's records are dropped with one error naming the settings; the lightmaps still bind.
    {"LightmapMappingPastItsArrays", SpoilSceneMapping, "level0", "-batchmode -nolog",
     {"GI scene mapping", "outside its arrays"}},
    {"LightmapMappingPastItsArraysKeepsTheLightmaps", SpoilSceneMapping, "level0", "-batchmode -nolog",
     {"Lightmaps 1 (mode 1), Block 1 uses lightmap 0"},
     true},
    // The system's output is refused (nothing is written past the atlas), its atlas binds black with the warning,
    // and the GI still solves and reaches the probes.
    {"GISystemPastItsAtlas", PushGISystemPastItsAtlas, "level0", "-batchmode -nolog",
     {"GI output for inputsystem: 6b1f03a4c25e4d7f9a0b1c2d3e4f5061 lies outside its 8 x 8 atlas"}},
    {"GISystemPastItsAtlasIsMissingAtPublication", PushGISystemPastItsAtlas, "level0", "-batchmode -nolog",
     {"GI output for inputsystem: 6b1f03a4c25e4d7f9a0b1c2d3e4f5061 (c0a7e1d2b3f4a5968778695a4b3c2d1e) is missing."}},
    {"GISystemPastItsAtlasStillLightsTheProbes", PushGISystemPastItsAtlas, "level0", "-batchmode -nolog",
     {"GI at the mural: probe ("},
     true,
     true},
    // The triangles naming vertex 9 are left out of the tent's triangles and normals; the shape keeps its name
    // without frames.
    {"TentStripNamesAMissingVertex", SpoilTent, "level0", "-batchmode -nolog",
     {"Tent mesh 5 vertices, 2 triangles from its strip, apex normal (-0.41, 0.82, 0.41), blend shape Open"}, false,
     true},
    {"TentShapeClaimsFramesPastItsOne", SpoilTent, "level0", "-batchmode -nolog",
     {"Mesh 'Tent': blend shape 'Open' lies outside its frames"}, false, true},
    // Vertices the block does not hold read as none, as from a mesh that is not readable: the script's arrays are
    // not sized by the stored count, and there are no positions to recalculate normals from.
    {"TentClaimsVerticesPastItsBlock", ClaimTentVerticesPastItsBlock, "level0", "-batchmode -nolog",
     {"Tent mesh 0 vertices, 4 triangles from its strip, apex normal none, blend shape Open"}, false, true},
    {"TentClaimsVerticesPastItsBlockHasNoNormals", ClaimTentVerticesPastItsBlock, "level0", "-batchmode -nolog",
     {"Mesh 'Tent' has no vertex positions in memory to recalculate normals from"}, false, true},
    // Half positions are read converted; the bone past the poses is only moved along with the copy's.
    {"TentStoredAsHalvesWithABonePastItsPoses", StoreTentAsHalvesWithABonePastItsPoses, "level0", "-batchmode -nolog",
     {"Tent combined 2 instances: 10 vertices, 24 indices"}, true, true},
    // The impossible heightmap is refused with an error naming the asset, which reads as a flat 33 x 33 one.
    {"TerrainLevelsPastTheLargest", SpoilHill, "sharedassets0.assets", "-batchmode -nolog",
     {"Terrain data 'Courtyard Hill' has 30 heightmap levels"}},
    {"TerrainLevelsPastTheLargestReadFlat", SpoilHill, "sharedassets0.assets", "-batchmode -nolog",
     {"Terrain data 33 x 33, size (32.00, 8.00, 32.00), centre height 0.00"}},
    // The tree is dropped with one error; the others stay and the surveyor's is planted beside them.
    {"TreeOfMissingPrototype", PlantTreeOfMissingPrototype, "sharedassets0.assets", "-batchmode -nolog",
     {"Tree removed: invalid prototype 3"}, false, true},
    {"TreeOfMissingPrototypeLeavesTheOthers", PlantTreeOfMissingPrototype, "sharedassets0.assets", "-batchmode -nolog",
     {"Hill trees 4, the new one stands at 0.50"}, false, true},
    // 20,000 more trees at the far pine's point and three at places of no number, drawn on a real device: the
    // trees at one point share one leaf that never splits, drawn as billboard meshes of at most 16,250 trees each;
    // the places of no number read as 0; the surveyor's tree still joins them and the run ends by itself.
    {"TwentyThousandTreesAtOnePointAndSomeAtNoNumber", CrowdTheFarPine, "sharedassets0.assets", "-nolog -force-glcore",
     {"Hill trees 20008, the new one stands at 0.50"}, false, true},
    // The slot of the missing layer goes with one error; the run draws the rest of the grass and ends by itself.
    {"DetailPatchNamesAMissingLayer", NameMissingDetailLayer, "sharedassets0.assets", "-batchmode -nolog",
     {"Detail removed: invalid detail layer 2"}, false, true},
    // An alphamap smaller than its resolution says so and gives the resolution: the weights still read.
    {"HillAlphamapSmallerThanItsResolution", ShrinkHillAlphamap, "sharedassets0.assets", "-batchmode -nolog",
     {"splatdatabase alphamap 0 texture size doesn't match alphamap resolution setting: please resave the terrain "
      "asset."}},
    {"HillAlphamapSmallerThanItsResolutionStillWeighs", ShrinkHillAlphamap, "sharedassets0.assets", "-batchmode -nolog",
     {"Hill splat 2 layers in 1 alphamap, sand 1.00 at the top, 0.00 at the foot"}, true},
    // A wheel whose centre is not finite keeps its offsets from the cart and says where it is.
    {"CartWheelCentreNotFinite",
     [](const fs::path&, rapidjson::Document& scene) {
         rapidjson::Document centre(&scene.GetAllocator());
         centre.Parse(R"({ "x": 0, "y": 0, "z": 0 })");
         centre["x"].SetDouble(std::numeric_limits<double>::infinity());
         SetField(scene, kCartRearLeftWheel, "m_Center", rapidjson::Value(centre, scene.GetAllocator()));
     },
     "level0",
     "-batchmode -nolog",
     {"Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider.",
      "Scene hierarchy path \"Cart/Wheel Rear Left\""}},
    // A mesh collider naming a missing mesh makes no shape: the ball falls through to the ground.
    {"MeshColliderNamesMissingMesh",
     [](const fs::path&, rapidjson::Document& scene) {
         rapidjson::Document reference(&scene.GetAllocator());
         reference.Parse(R"({ "m_FileID": 0, "m_PathID": 99, "missing": true })");
         SetField(scene, kBlockMeshCollider, "m_Mesh", rapidjson::Value(reference, scene.GetAllocator()));
     },
     "level0",
     "-batchmode -nolog",
     {"Sphere cast hit Ground at 2.75"}},
    // The scene's terrain names terrain data that is not there: it makes no renderers, and the surveyor's height
    // query says why it answers 0.
    {"HillTerrainNamesMissingTerrainData",
     [](const fs::path&, rapidjson::Document& scene) {
         rapidjson::Document reference(&scene.GetAllocator());
         reference.Parse(R"({ "m_FileID": 0, "m_PathID": 99, "missing": true })");
         SetField(scene, kHillTerrain, "m_TerrainData", rapidjson::Value(reference, scene.GetAllocator()));
     },
     "level0",
     "-batchmode -nolog",
     {"Terrain has no valid TerrainData!"}},
    // The hiker's controller is stored as a trigger: it says it cannot be one and climbs the hill all the same.
    {"HikersControllerStoredAsATrigger",
     [](const fs::path&, rapidjson::Document& scene) {
         SetField(scene, kHikerController, "m_IsTrigger", rapidjson::Value(true));
     },
     "level0",
     "-batchmode -nolog",
     {"A Character Controller cannot be a trigger."}},
    {"HikersTriggerControllerStillClimbs",
     [](const fs::path&, rapidjson::Document& scene) {
         SetField(scene, kHikerController, "m_IsTrigger", rapidjson::Value(true));
     },
     "level0",
     "-batchmode -nolog",
     {"Hiker on the hilltop: grounded True, on the surface True"},
     true,
     true},
    // The scene's reader refuses the keeper's data: the script runs with its fields unset and says so.
    {"KeeperCurveClaimsMoreKeysThanStored",
     [](const fs::path& folder, rapidjson::Document&) { ClaimMoreKeeperCurveKeys(folder); },
     nullptr,
     "-batchmode -nolog",
     {"Keeper has no light settings"}},
    {"LogFileOptionNamesAFifo",
     [](const fs::path& folder, rapidjson::Document&) { MakeFifo(folder / "player-log.fifo"); },
     nullptr,
     "-batchmode -logFile player-log.fifo",
     {"player-log.fifo", "regular|fifo|pipe|special|open"}},
    {"DataFolderLogIsAFifo",
     [](const fs::path& folder, rapidjson::Document&) {
         fs::remove(folder / "orbel-player_Data" / "output_log.txt");
         MakeFifo(folder / "orbel-player_Data" / "output_log.txt");
     },
     nullptr,
     "-batchmode",
     {"output_log.txt", "regular|fifo|pipe|special|open"}},
    // The cursor image claims four times the pixels it stores: the writer keeps an empty texture, which the player
    // refuses too; the keeper's cursor is made of an image without a size.
    {"PointerClaimsMorePixelsThanItStores",
     [](const fs::path&, rapidjson::Document& sharedAssets) {
         SetField(sharedAssets, kPointerTexture, "m_Width", rapidjson::Value(64));
         SetField(sharedAssets, kPointerTexture, "m_Height", rapidjson::Value(64));
     },
     "sharedassets0.assets",
     "-batchmode -nolog",
     {"Texture 'Pointer' refused", "invalid size"}},
    // The sign's sprite indexes past its four corners and claims no pixels per unit: it loses its mesh, reads as
    // 100 pixels per unit, and the sign's script reads what is left.
    {"SignSpriteIndexesPastItsVertices",
     [](const fs::path&, rapidjson::Document& sharedAssets) {
         SetField(sharedAssets, kSignSprite, "m_PixelsToUnits", rapidjson::Value(0));
         rapidjson::Document renderData(&sharedAssets.GetAllocator());
         renderData.Parse(R"({ "indices": [0, 1, 2, 2, 1, 9] })");
         SetField(sharedAssets, kSignSprite, "m_RD", rapidjson::Value(renderData, sharedAssets.GetAllocator()));
     },
     "sharedassets0.assets",
     "-batchmode -nolog",
     {"Sign sprite 64 x 32 px at 100 px/unit: 0 vertices, 0 triangles, bounds 0.64 x 0.32"}},
    // The sign's picture claims more image bytes than its file holds, as if the file were cut inside them: the
    // texture is refused and stays empty, the sign's script still reads its sprite, and the sprite it would trace
    // from the empty picture is refused with the creation's own message.
    {"SignTextureImageDataCutShort",
     [](const fs::path& folder, rapidjson::Document&) {
         PokeStoredTexture(folder / "orbel-player_Data" / "sharedassets0.assets", "Sign", 64,
                           kStoredImageSizeFromWidth, 1 << 30);
     },
     nullptr,
     "-batchmode -nolog",
     {"Sign could not trace its texture: Could not create sprite (0.000000, 0.000000, 64.000000, 32.000000) "
      "from a 0x0 texture."},
     false,
     true},
    // The lamp's flare holds 200 elements, the last of an image index far past any layout: the run goes on as a
    // clean one does.
    {"LampFlareOf200ElementsPastEveryImage",
     [](const fs::path&, rapidjson::Document& sharedAssets) {
         rapidjson::Value elements(rapidjson::kArrayType);
         for (int index = 0; index < 200; ++index) {
             rapidjson::Document element(&sharedAssets.GetAllocator());
             element.Parse(index == 199 ? R"({ "m_ImageIndex": 4000000000, "m_Size": 10 })" : R"({ "m_Size": 10 })");
             elements.PushBack(rapidjson::Value(element, sharedAssets.GetAllocator()), sharedAssets.GetAllocator());
         }
         SetField(sharedAssets, kLampFlare, "m_Elements", std::move(elements));
     },
     "sharedassets0.assets",
     "-batchmode -nolog",
     {"Keeper quality Simple of 6, cursor Pointer"},
     true,
     true},
    // The logo's borders are -5 and 70000 pixels, wider than any screen: the logo measures as before and the run
    // goes on as a clean one does.
    {"LogoBordersOfMinusFiveAndSeventyThousand",
     [](const fs::path&, rapidjson::Document& scene) {
         SetField(scene, kLogoGUITexture, "m_LeftBorder", rapidjson::Value(-5));
         SetField(scene, kLogoGUITexture, "m_RightBorder", rapidjson::Value(70000));
         SetField(scene, kLogoGUITexture, "m_TopBorder", rapidjson::Value(70000));
         SetField(scene, kLogoGUITexture, "m_BottomBorder", rapidjson::Value(-5));
     },
     "level0",
     "-batchmode -nolog",
     {"Logo 64 x 64 at ("},
     true,
     true},
    // An image of more rows than any cursor needs and a width of one texel: scaled into the cursor all the same.
    {"PointerIsOneTexelWide",
     [](const fs::path&, rapidjson::Document& sharedAssets) {
         SetField(sharedAssets, kPointerTexture, "m_Width", rapidjson::Value(1));
         SetField(sharedAssets, kPointerTexture, "m_Height", rapidjson::Value(1024));
     },
     "sharedassets0.assets",
     "-batchmode -nolog",
     {"Keeper quality Simple of 6, cursor Pointer"},
     true},
    // Block 2's LOD group also names a renderer that is not there and the block's mesh filter as a renderer: both
    // are passed over, and the lookout still sees level 0 drawn.
    {"LODGroupNamesAMissingRendererAndAMeshFilter",
     [](const fs::path&, rapidjson::Document& scene) {
         rapidjson::Value& renderers = FieldsOf(scene, kBlockLODGroup)["m_LODs"][0]["renderers"];
         for (int named : {kMissingPathID, kBlockMeshFilter}) {
             rapidjson::Value entry(rapidjson::kObjectType);
             entry.AddMember("renderer", Reference(scene, named), scene.GetAllocator());
             renderers.PushBack(entry, scene.GetAllocator());
         }
     },
     "level0",
     "-batchmode -nolog",
     {"Lookout: Block 2 LOD group of 2 levels, size 1.00, LOD 0 drawn True"},
     true,
     true},
    // Occlusion data of the old format, and data whose tile table lies past its end: each is refused with its text
    // and the scene renders without occlusion culling.
    {"OcclusionDataOfVersion17",
     [](const fs::path&, rapidjson::Document& scene) { SetOcclusionMember(scene, "version", rapidjson::Value(17)); },
     "level0",
     "-batchmode -nolog",
     {"Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data."},
     false,
     true},
    {"OcclusionTileTablePastTheEnd",
     [](const fs::path&, rapidjson::Document& scene) {
         SetOcclusionMember(scene, "damage", rapidjson::Value("TileTablePastEnd"));
     },
     "level0",
     "-batchmode -nolog",
     {"Occlusion data is damaged (", "): the scene renders without occlusion culling."},
     false,
     true},
    // No quality level stored: the one standard level "Good" stands in, and the keeper's level 2 is clamped to it.
    {"QualityLevelsEmpty",
     [](const fs::path&, rapidjson::Document& managers) {
         SetField(managers, kQualitySettings, "m_QualitySettings", rapidjson::Value(rapidjson::kArrayType));
         SetField(managers, kQualitySettings, "m_CurrentQuality", rapidjson::Value(7));
     },
     "globalgamemanagers",
     "-batchmode -nolog",
     {"Keeper quality Good of 1, cursor Pointer"}},
    // The keeper's bundle is refused, whatever is wrong with it, and the keeper goes on without it.
    {"BundleCutInHalf",
     [](const fs::path& folder, rapidjson::Document&) {
         const std::string bytes = ReadFile(SampleBundle(folder));
         WriteFile(SampleBundle(folder), bytes.substr(0, bytes.size() / 2));
     },
     nullptr,
     "-batchmode -nolog",
     {"Keeper bundle missing"}},
    {"BundleWithoutItsSerializedFile",
     [](const fs::path& folder, rapidjson::Document&) {
         ReplaceSampleBundle(folder, {{"CAB-courtyard.resource", BytesOf("only a resource"), 0}});
     },
     nullptr,
     "-batchmode -nolog",
     {"courtyard.bundle' file is not a valid AssetBundle."}},
    {"BundleNodeClimbsOutOfItsFolder",
     [](const fs::path& folder, rapidjson::Document&) {
         const std::string level = ReadFile(folder / "orbel-player_Data" / "level0");
         ReplaceSampleBundle(folder, {{"../../level0", BytesOf(level), 4}});
     },
     nullptr,
     "-batchmode -nolog",
     {"Unable to read header from archive file", "courtyard.bundle"}},
    // The missing shader's two variants are kept (warming skips them), the one of pass type 99 is dropped on read.
    {"VariantCollectionNamesAMissingShaderAndPassType99",
     [](const fs::path&, rapidjson::Document& scene) { SpoilTheCourtyardVariants(scene); },
     "level0",
     "-batchmode -nolog",
     {"Marker: 2 variant warmed True, buffer Marker 84 bytes"},
     false,
     true},
};

class PlayerBadDataTest : public PlayerSceneTest, public testing::WithParamInterface<BadDataCase>
{
};

TEST_P(PlayerBadDataTest, EndsByItselfWithAMessage)
{
    const BadDataCase& test = GetParam();
    CopySampleData();
    rapidjson::Document description = ReadSampleDescription(test.file ? test.file : "level0");
    ASSERT_FALSE(description.HasParseError());
    test.spoil(m_Folder, description);
    if (test.file)
        WriteDataFile(test.file, description);
    if (HasFatalFailure())
        return;

    // A batch run ends by itself; a windowed one goes on until closed, which happens once the row's line is out.
    // Rows on the OpenGL core device also run with its worker thread asked for ("-force-gfx-mt").
    const std::string options = test.options;
    const bool batch = options.find("-batchmode") != std::string::npos;
    std::vector<std::string> runs = {options};
    if (options.find("-force-glcore") != std::string::npos)
        runs.push_back(options + " -force-gfx-mt");
    for (const std::string& run : runs) {
        SCOPED_TRACE(run);
        const RunResult result =
            batch ? RunWithTimeLimit(run, kTimeLimitSeconds) : RunUntilLine(run, test.expected.front());
        EXPECT_TRUE(result.exitCode == 0 || (result.exitCode == 1 && !test.exitsWithZero))
            << "exit " << result.exitCode << (result.exitCode == 137 ? " (killed at the time limit)" : "") << "\n"
            << result.output;
        for (const char* report : {"ERROR: AddressSanitizer", "runtime error:", "LeakSanitizer"})
            EXPECT_EQ(result.output.find(report), std::string::npos) << result.output;
        EXPECT_TRUE(HasLineWithAll(result.output, test.expected)) << result.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PlayerBadDataTest, testing::ValuesIn(kBadDataCases),
                         [](const testing::TestParamInfo<BadDataCase>& info) { return info.param.name; });

// The logo's stored texture claims 12 mip levels on its 8 x 8 (which has 4), drawn on the legacy OpenGL device: the
// texture is refused with its counts, the frames go on drawing, and the logo's script still measures its rectangle.
TEST_F(PlayerSceneTest, ALogoTextureWithMoreLevelsThanItsSizeIsRefusedOnTheLegacyDevice)
{
    CopySampleData();
    // The writer refuses such a count itself: the stored figure is changed in place.
    PokeStoredTexture(m_Folder / "orbel-player_Data" / "sharedassets0.assets", "Logo", 8, kStoredMipCountFromWidth, 12);
    if (HasFatalFailure())
        return;
    const RunResult result = RunUntilLine("-nolog -force-opengl", "hit at its centre");
    EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 1) << "exit " << result.exitCode << "\n" << result.output;
    for (const char* report : {"ERROR: AddressSanitizer", "runtime error:", "LeakSanitizer"})
        EXPECT_EQ(result.output.find(report), std::string::npos) << result.output;
    EXPECT_TRUE(HasLineWithAll(result.output, {"Texture 'Logo' refused", "(8x8, format 4, 12 mip levels"}))
        << result.output;
    EXPECT_TRUE(HasLineWithAll(result.output, {"Logo ", "hit at its centre"})) << result.output;
    EXPECT_EQ(result.output.find("GLSL shader load error"), std::string::npos) << result.output;
}

// The built-in font over 100 bytes of its file, reached when the label's font (made dynamic, without data or
// glyphs, over a family no system has) falls back to it for "COURTYARD": its face fails to open, the label's glyphs
// are missing and the run quits as a clean one does.
TEST_F(PlayerSceneTest, TheBuiltinFontOverDataCutTo100BytesIsReportedAndTheRunGoesOn)
{
    CopySampleData();
    rapidjson::Document resources = ReadSampleDescription("Resources/orbel default resources");
    ASSERT_FALSE(resources.HasParseError());
    MakeTheFontDynamicOverCutData(resources, kBuiltinFont);
    WriteDataFile("Resources/orbel default resources", resources);
    rapidjson::Document sharedAssets = ReadSampleDescription("sharedassets0.assets");
    ASSERT_FALSE(sharedAssets.HasParseError());
    auto& allocator = sharedAssets.GetAllocator();
    rapidjson::Value names(rapidjson::kArrayType);
    names.PushBack("No Such Family", allocator);
    SetField(sharedAssets, kCourtyardFont, "m_ConvertCase", rapidjson::Value(-2));
    SetField(sharedAssets, kCourtyardFont, "m_FontNames", std::move(names));
    SetField(sharedAssets, kCourtyardFont, "m_CharacterRects", rapidjson::Value(rapidjson::kArrayType));
    WriteDataFile("sharedassets0.assets", sharedAssets);
    if (HasFatalFailure())
        return;
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(HasLineWithAll(result.output, {"Failed to load font from memory"})) << result.output;
    EXPECT_NE(result.output.find("Mover quits after 90 frames\n"), std::string::npos) << result.output;
}

// The rows whose manager row names another class quit as a clean run does: exit 0 after the scripts' own quit and
// the quit sequence, whose audio shutdown prints the kit's close lines where the audio manager is still there.
TEST_F(PlayerSceneTest, ManagerRowsOfAnotherClassAreLeftOutAndTheRunQuitsCleanly)
{
    CopySampleData();
    for (const char* name : {"TimeManagerRowNamesAGameObject", "PhysicsManagerRowNamesTheTimeManager",
                             "AudioManagerRowNamesThePhysicsManager"}) {
        SCOPED_TRACE(name);
        const BadDataCase* row =
            std::find_if(std::begin(kBadDataCases), std::end(kBadDataCases),
                         [name](const BadDataCase& test) { return std::string(test.name) == name; });
        ASSERT_NE(row, std::end(kBadDataCases));
        rapidjson::Document managers = ReadSampleDescription("globalgamemanagers");
        row->spoil(m_Folder, managers);
        WriteDataFile("globalgamemanagers", managers);
        const RunResult result = RunWithTimeLimit("-batchmode -nolog -fmoddebuglevel 1", kTimeLimitSeconds);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_TRUE(HasLineWithAll(result.output, row->expected)) << result.output;
        const size_t quit = result.output.find("Mover quits after 90 frames\n");
        EXPECT_NE(quit, std::string::npos) << result.output;
        const bool audio = std::string(name) != "AudioManagerRowNamesThePhysicsManager";
        EXPECT_EQ(result.output.find(" blocks mixed, peak ", quit) != std::string::npos, audio) << result.output;
        for (const char* report : {"ERROR: AddressSanitizer", "runtime error:", "LeakSanitizer"})
            EXPECT_EQ(result.output.find(report), std::string::npos) << result.output;
    }
}

// The rows of a bad bundle: the keeper finds no bundle, says so with the fault's own line, and the run quits as a
// clean one does.
TEST_F(PlayerSceneTest, ABadBundleIsMissingToTheKeeperAndTheRunQuitsCleanly)
{
    struct Row
    {
        const char* name;
        const char* line; // the whole line, the bundle's path in place of %s
    };
    for (const Row& bad : {Row{"BundleCutInHalf", "Unable to read header from archive file: %s"},
                           Row{"BundleWithoutItsSerializedFile", "The '%s' file is not a valid AssetBundle."},
                           Row{"BundleNodeClimbsOutOfItsFolder", "Unable to read header from archive file: %s"}}) {
        const char* name = bad.name;
        SCOPED_TRACE(name);
        fs::remove_all(m_Folder / "orbel-player_Data");
        CopySampleData();
        const BadDataCase* row =
            std::find_if(std::begin(kBadDataCases), std::end(kBadDataCases),
                         [name](const BadDataCase& test) { return std::string(test.name) == name; });
        ASSERT_NE(row, std::end(kBadDataCases));
        rapidjson::Document unused;
        row->spoil(m_Folder, unused);
        const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_TRUE(HasLineWithAll(result.output, row->expected)) << result.output;
        char line[4096];
        std::snprintf(line, sizeof(line), bad.line, SampleBundle(m_Folder).c_str());
        EXPECT_NE(("\n" + result.output).find("\n" + std::string(line) + "\n"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("Keeper bundle missing\n"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("Mover quits after 90 frames\n"), std::string::npos) << result.output;
        for (const char* report : {"ERROR: AddressSanitizer", "runtime error:", "LeakSanitizer"})
            EXPECT_EQ(result.output.find(report), std::string::npos) << result.output;
    }
}

// The climbing node's path is what the reader refuses: the same bundle with the node at "level0" opens.
TEST_F(PlayerSceneTest, TheBundleOfTheClimbingNodeOpensWithTheNodeInsideItsFolder)
{
    CopySampleData();
    const std::string level = ReadFile(m_Folder / "orbel-player_Data" / "level0");
    ReplaceSampleBundle(m_Folder, {{"level0", BytesOf(level), 4}});
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("Unable to read header from archive file"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Keeper bundle courtyard.bundle: 0 assets, no greeting\n"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Mover quits after 90 frames\n"), std::string::npos) << result.output;
}

// The messages the rows wait for are the faults' own: the sample's clean run prints none of them.
TEST_F(PlayerProgramTest, TheCleanSampleRunPrintsNoneOfTheBadDataMessages)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    for (const BadDataCase& test : kBadDataCases) {
        if (test.expected.front() != kRanThrough && !test.cleanRunPrintsIt)
            EXPECT_FALSE(HasLineWithAll(result.output, test.expected)) << test.name << "\n" << result.output;
        else
            EXPECT_TRUE(HasLineWithAll(result.output, test.expected)) << test.name << "\n" << result.output;
    }
}
} // namespace

// A camera on its own game object in the sample scene, read by the real program: one as a scene gives it and one
// whose values would break every computation (zero-size rectangle, orthographic size 0, near beyond far, a
// field of view of 0). Both load as cameras and the run goes through all its frames.
class PlayerCameraTest : public PlayerBadDataTest
{
protected:
    // A viewport without area and an orthographic size of 0.
    static void AddBrokenViewFields(rapidjson::Document& scene, rapidjson::Value& fields)
    {
        auto& allocator = scene.GetAllocator();
        rapidjson::Value rect(rapidjson::kObjectType);
        for (const char* part : {"x", "y", "width", "height"})
            rect.AddMember(rapidjson::StringRef(part), 0.0, allocator);
        fields.AddMember("m_NormalizedViewPortRect", rect, allocator);
        fields.AddMember("m_Orthographic", true, allocator);
        fields.AddMember("m_OrthographicSize", 0.0, allocator);
    }
};

TEST_F(PlayerCameraTest, SceneCamerasLoadAndBrokenValuesNeverFault)
{
    struct Case
    {
        const char* name;
        bool broken;
    };
    for (const Case& test : {Case{"sound", false}, Case{"broken", true}}) {
        SCOPED_TRACE(test.name);
        fs::remove_all(m_Folder / "orbel-player_Data");
        CopySampleData();
        rapidjson::Document scene = ReadSampleDescription("level0");
        ASSERT_FALSE(scene.HasParseError());
        auto& allocator = scene.GetAllocator();
        rapidjson::Value fields(rapidjson::kObjectType);
        fields.AddMember("m_Depth", test.broken ? -1.0 : 2.0, allocator);
        if (test.broken) {
            AddBrokenViewFields(scene, fields);
            fields.AddMember("m_NearClipPlane", 5000.0, allocator);
            fields.AddMember("m_FieldOfView", 0.0, allocator);
        }
        AddCamera(scene, std::move(fields));
        WriteDataFile("level0", scene);
        if (HasFatalFailure())
            return;
        ExpectCleanRun(RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds));
    }
}

TEST_F(PlayerCameraTest, BatchModeCullsTheOffscreenCamerasEachFrameWithoutFault)
{
    // Two cameras drawing into a render texture, so that batch mode culls them: one as a scene gives it (with a
    // layer cull distance), one whose values would break the culling input (zero-size rectangle, orthographic
    // size 0); and an on-screen camera, which batch mode leaves alone.
    constexpr int64_t kTexture = 80;
    CopySampleData();
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    auto& allocator = scene.GetAllocator();
    AddRenderTexture(scene, kTexture);

    rapidjson::Value sound(rapidjson::kObjectType);
    sound.AddMember("m_TargetTexture", Reference(scene, kTexture), allocator);
    rapidjson::Value distances(rapidjson::kObjectType);
    distances.AddMember("data[3]", 25.0, allocator);
    sound.AddMember("m_LayerCullDistances", distances, allocator);
    AddCamera(scene, std::move(sound), 90);

    rapidjson::Value broken(rapidjson::kObjectType);
    broken.AddMember("m_TargetTexture", Reference(scene, kTexture), allocator);
    AddBrokenViewFields(scene, broken);
    broken.AddMember("m_LayerCullSpherical", true, allocator);
    AddCamera(scene, std::move(broken), 93);

    AddCamera(scene, rapidjson::Value(rapidjson::kObjectType), 96);
    WriteDataFile("level0", scene);
    if (HasFatalFailure())
        return;
    ExpectCleanRun(RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds));
}

// Mesh renderers in the sample scene, seen by an offscreen camera that batch mode culls each frame: one in front
// of the camera and one behind it, each with a mesh filter naming a mesh and a material. The bad variant's filters
// name another class or nothing, and its renderer's stored static-batch subsets lie outside the mesh.
class PlayerMeshRendererTest : public PlayerCameraTest
{
protected:
    // Game object, transform, mesh filter and mesh renderer from firstPathID on.
    static void AddMeshObject(rapidjson::Document& scene, int64_t firstPathID, double z, rapidjson::Value mesh,
                              rapidjson::Value rendererFields)
    {
        auto& allocator = scene.GetAllocator();
        const int64_t object = firstPathID;
        AddGameObject(scene, object, "Shown", {{4, object + 1}, {33, object + 2}, {23, object + 3}});
        rapidjson::Value position(rapidjson::kObjectType);
        position.AddMember("x", 0.0, allocator);
        position.AddMember("y", 0.0, allocator);
        position.AddMember("z", z, allocator);
        rapidjson::Value transformFields(rapidjson::kObjectType);
        transformFields.AddMember("m_GameObject", Reference(scene, object), allocator);
        transformFields.AddMember("m_LocalPosition", position, allocator);
        AddEntry(scene, object + 1, "Transform", std::move(transformFields));
        rapidjson::Value filterFields(rapidjson::kObjectType);
        filterFields.AddMember("m_GameObject", Reference(scene, object), allocator);
        filterFields.AddMember("m_Mesh", mesh, allocator);
        AddEntry(scene, object + 2, "MeshFilter", std::move(filterFields));
        rendererFields.AddMember("m_GameObject", Reference(scene, object), allocator);
        AddEntry(scene, object + 3, "MeshRenderer", std::move(rendererFields));
    }

    // A mesh with bounds and two sub-meshes, and a shaderless material, at path IDs 70 and 71.
    static void AddMeshAndMaterial(rapidjson::Document& scene)
    {
        auto& allocator = scene.GetAllocator();
        rapidjson::Document mesh(&allocator);
        mesh.Parse(R"({ "m_Name": "Box", "m_LocalAABB": { "m_Center": { "x": 0, "y": 0, "z": 0 },
                        "m_Extent": { "x": 1, "y": 1, "z": 1 } },
                        "m_SubMeshes": [ { "indexCount": 0 }, { "indexCount": 0 } ] })");
        rapidjson::Value meshFields(mesh, allocator);
        AddEntry(scene, 70, "Mesh", std::move(meshFields));
        rapidjson::Value materialFields(rapidjson::kObjectType);
        materialFields.AddMember("m_Name", "Plain", allocator);
        AddEntry(scene, 71, "Material", std::move(materialFields));
    }

    static rapidjson::Value RendererFields(rapidjson::Document& scene, std::initializer_list<int> subsets = {})
    {
        auto& allocator = scene.GetAllocator();
        rapidjson::Value fields(rapidjson::kObjectType);
        rapidjson::Value materials(rapidjson::kArrayType);
        materials.PushBack(Reference(scene, 71), allocator);
        rapidjson::Value stored(rapidjson::kArrayType);
        for (int subset : subsets) {
            materials.PushBack(Reference(scene, 71), allocator);
            stored.PushBack(subset, allocator);
        }
        if (subsets.size() > 0)
            materials.PopBack();
        fields.AddMember("m_Materials", materials, allocator);
        fields.AddMember("m_SubsetIndices", stored, allocator);
        return fields;
    }

    // The scene with an offscreen camera at the origin looking along +z.
    rapidjson::Document SceneWithCamera()
    {
        rapidjson::Document scene = ReadSampleDescription("level0");
        EXPECT_FALSE(scene.HasParseError());
        auto& allocator = scene.GetAllocator();
        rapidjson::Value texture(rapidjson::kObjectType);
        texture.AddMember("m_Name", "Target", allocator);
        texture.AddMember("m_Width", 64, allocator);
        texture.AddMember("m_Height", 32, allocator);
        AddEntry(scene, 80, "RenderTexture", std::move(texture));
        rapidjson::Value camera(rapidjson::kObjectType);
        camera.AddMember("m_TargetTexture", Reference(scene, 80), allocator);
        AddCamera(scene, std::move(camera), 90);
        AddMeshAndMaterial(scene);
        return scene;
    }
};

TEST_F(PlayerMeshRendererTest, SceneMeshRenderersLoadAndAreCulledEachFrame)
{
    CopySampleData();
    rapidjson::Document scene = SceneWithCamera();
    AddMeshObject(scene, 100, 5.0, Reference(scene, 70), RendererFields(scene));
    AddMeshObject(scene, 110, -5.0, Reference(scene, 70), RendererFields(scene));
    WriteDataFile("level0", scene);
    if (HasFatalFailure())
        return;
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    EXPECT_EQ(result.output.find("static batch"), std::string::npos) << result.output;
}

TEST_F(PlayerMeshRendererTest, BadMeshReferencesAndSubsetsNeverFault)
{
    CopySampleData();
    rapidjson::Document scene = SceneWithCamera();
    // The filter names a game object, then nothing; the last renderer's subsets lie outside the mesh's two.
    AddMeshObject(scene, 100, 5.0, Reference(scene, 100), RendererFields(scene));
    AddMeshObject(scene, 110, 5.0, Reference(scene, 4321), RendererFields(scene));
    AddMeshObject(scene, 120, 5.0, Reference(scene, 70), RendererFields(scene, {1, 7, 99}));
    WriteDataFile("level0", scene);
    if (HasFatalFailure())
        return;
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    EXPECT_NE(result.output.find("Sub-mesh 7 of the static batch is outside the mesh's 2 sub-meshes"),
              std::string::npos)
        << result.output;
}

// Shadowed lights among shadow casters: each frame's culling gives the shadowed lights their records and lists
// their casters. The lights' shadow values from the data are out of range (a resolution step that does not
// exist, NaN strength and bias) and one caster sits on the light.
TEST_F(PlayerMeshRendererTest, ShadowedLightsAmongCastersNeverFault)
{
    CopySampleData();
    rapidjson::Document scene = SceneWithCamera();
    auto& allocator = scene.GetAllocator();
    AddMeshObject(scene, 100, 5.0, Reference(scene, 70), RendererFields(scene));
    AddMeshObject(scene, 110, 0.0, Reference(scene, 70), RendererFields(scene));
    int64_t pathID = 200;
    for (int type : {1, 2, 0}) {
        AddGameObject(scene, pathID, "Shadowed Light", {{4, pathID + 1}, {108, pathID + 2}});
        rapidjson::Value transformFields(rapidjson::kObjectType);
        transformFields.AddMember("m_GameObject", Reference(scene, pathID), allocator);
        AddEntry(scene, pathID + 1, "Transform", std::move(transformFields));
        rapidjson::Value shadows(rapidjson::kObjectType);
        shadows.AddMember("m_Type", 2, allocator);
        shadows.AddMember("m_Resolution", 99, allocator);
        shadows.AddMember("m_Strength", std::numeric_limits<double>::quiet_NaN(), allocator);
        shadows.AddMember("m_Bias", std::numeric_limits<double>::quiet_NaN(), allocator);
        rapidjson::Value lightFields(rapidjson::kObjectType);
        lightFields.AddMember("m_GameObject", Reference(scene, pathID), allocator);
        lightFields.AddMember("m_Type", type, allocator);
        lightFields.AddMember("m_Range", 12.0, allocator);
        lightFields.AddMember("m_Shadows", shadows, allocator);
        AddEntry(scene, pathID + 2, "Light", std::move(lightFields));
        pathID += 3;
    }
    WriteDataFile("level0", scene);
    if (HasFatalFailure())
        return;
    ExpectCleanRun(RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds));
}
