#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Particles/Tests/Support/LookMotionCollisionSubModules.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// Named, so that in a unity build these helpers hide, rather than clash with, those of other test files.
namespace look_motion_collision_module_tests {

void AssignCurveKeys(AnimationCurve<float>& curve, std::vector<Keyframe<float>> keys)
{
    curve.AssignKeys(keys.data(), keys.data() + keys.size());
}

// A non-default curve in the given state, with both curves changed; value sets it apart from the others.
void FillCurve(MinMaxCurve& curve, MinMaxCurveState state, float value)
{
    curve.minMaxState = state;
    curve.scalar = value;
    AssignCurveKeys(curve.maxCurve, {Keyframe<float>(0.0f, value * 0.5f), Keyframe<float>(1.0f, value)});
    AssignCurveKeys(curve.minCurve,
                    {Keyframe<float>(0.0f, -value), Keyframe<float>(0.5f, 0.0f), Keyframe<float>(1.0f, 0.1f)});
    curve.maxCurve.SetPostInfinity(kInfinityPingPong);
    curve.RebuildCubicForm();
}

void FillGradient(MinMaxGradient& gradient, MinMaxGradientState state, uint8_t tint)
{
    const GradientColorKey colors[] = {{1, 0, 0, 1, 0.0f}, {0, 1, 0, 1, 0.4f}, {0, 0, 1, 1, 1.0f}};
    const GradientAlphaKey alphas[] = {{1.0f, 0.0f}, {0.25f, 1.0f}};
    gradient.maxGradient.SetKeys(colors, 3, alphas, 2);
    gradient.minGradient.SetKeys(colors + 1, 2, alphas, 1);
    gradient.minColor = PackedColor32(tint, 2, 3, 4);
    gradient.maxColor = PackedColor32(250, tint, 9, 77);
    gradient.minMaxState = state;
}

// Every field of every module away from its default, within the ranges the consistency checks keep.
void FillModules(LookCollisionModules& m)
{
    m.size.enabled = true;
    FillCurve(m.size.curve, MinMaxCurveState::RandomBetweenCurves, 2.0f);

    m.rotation.enabled = true;
    FillCurve(m.rotation.x, MinMaxCurveState::ScaledCurve, 3.0f);
    FillCurve(m.rotation.y, MinMaxCurveState::RandomBetweenScalars, 4.0f);
    FillCurve(m.rotation.curve, MinMaxCurveState::RandomBetweenCurves, 5.0f);
    m.rotation.separateAxes = true;

    m.color.enabled = true;
    FillGradient(m.color.gradient, MinMaxGradientState::RandomBetweenGradients, 11);

    m.uv.enabled = true;
    FillCurve(m.uv.frameOverTime, MinMaxCurveState::ScaledCurve, 0.75f);
    m.uv.tilesX = 4;
    m.uv.tilesY = 3;
    m.uv.animationType = UVModule::kSingleRow;
    m.uv.rowIndex = 2;
    m.uv.cycles = 3.0f;
    m.uv.randomRow = false;

    m.sizeBySpeed.enabled = true;
    FillCurve(m.sizeBySpeed.curve, MinMaxCurveState::ScaledCurve, 6.0f);
    m.sizeBySpeed.range = Vector2f(2.0f, 9.0f);

    m.rotationBySpeed.enabled = true;
    FillCurve(m.rotationBySpeed.x, MinMaxCurveState::RandomBetweenCurves, 7.0f);
    FillCurve(m.rotationBySpeed.y, MinMaxCurveState::ScaledCurve, 8.0f);
    FillCurve(m.rotationBySpeed.curve, MinMaxCurveState::RandomBetweenScalars, 9.0f);
    m.rotationBySpeed.separateAxes = true;
    m.rotationBySpeed.range = Vector2f(-1.0f, 3.5f);

    m.colorBySpeed.enabled = true;
    FillGradient(m.colorBySpeed.gradient, MinMaxGradientState::RandomBetweenColors, 99);
    m.colorBySpeed.range = Vector2f(0.5f, 12.0f);

    CollisionModule& c = m.collision;
    c.enabled = true;
    c.type = CollisionModule::kWorld;
    c.collisionMode = CollisionModule::kCollide2D;
    FillCurve(c.m_Dampen, MinMaxCurveState::RandomBetweenCurves, 0.3f);
    FillCurve(c.m_Bounce, MinMaxCurveState::ScaledCurve, 1.7f);
    FillCurve(c.m_EnergyLossOnCollision, MinMaxCurveState::RandomBetweenScalars, 0.6f);
    c.minKillSpeed = 0.125f;
    c.radiusScale = 0.5f;
    c.collidesWithDynamic = false;
    c.interiorCollisions = false;
    c.maxCollisionShapes = 17;
    c.collidesWith.m_Bits = 0x00F0F00Fu;
    c.quality = 2;
    c.voxelSize = 0.25f;
    c.collisionMessages = true;
    for (int index = 0; index < CollisionModule::kMaxPlanes; ++index)
        c.planes[index].SetInstanceID(100 + index);

    m.sub.enabled = true;
    SubEmitterReference* references[] = {&m.sub.subEmitterBirth,     &m.sub.subEmitterBirth1,
                                         &m.sub.subEmitterCollision, &m.sub.subEmitterCollision1,
                                         &m.sub.subEmitterDeath,     &m.sub.subEmitterDeath1};
    for (int index = 0; index < 6; ++index)
        references[index]->system.SetInstanceID(200 + index);
}

// Every plain value of the modules in one list, so that a field read into the wrong member shows even where the
// stored bytes agree; curves and gradients by their scalars, states and colours (their keys are the values'
// own transfer's).
std::vector<double> PlainValues(const LookCollisionModules& m)
{
    std::vector<double> values;
    auto curve = [&values](const MinMaxCurve& c) {
        values.insert(values.end(), {c.scalar, double(c.minMaxState), double(c.maxCurve.GetKeyCount()),
                                     double(c.minCurve.GetKeyCount())});
    };
    auto gradient = [&values](const MinMaxGradient& g) {
        values.insert(values.end(), {double(g.minMaxState), double(g.minColor.r), double(g.maxColor.g),
                                     double(g.maxGradient.GetNumColorKeys()), double(g.minGradient.GetNumColorKeys())});
    };
    auto range = [&values](const Vector2f& r) { values.insert(values.end(), {r.x, r.y}); };
    for (const ParticleModule* module :
         std::initializer_list<const ParticleModule*>{&m.size, &m.rotation, &m.color, &m.uv, &m.sizeBySpeed,
                                                      &m.rotationBySpeed, &m.colorBySpeed, &m.collision, &m.sub})
        values.push_back(module->enabled);
    for (const RotationAxesModule* rotation :
         std::initializer_list<const RotationAxesModule*>{&m.rotation, &m.rotationBySpeed}) {
        curve(rotation->x), curve(rotation->y), curve(rotation->curve);
        values.push_back(rotation->separateAxes);
    }
    curve(m.size.curve), curve(m.sizeBySpeed.curve), curve(m.uv.frameOverTime);
    gradient(m.color.gradient), gradient(m.colorBySpeed.gradient);
    range(m.sizeBySpeed.range), range(m.rotationBySpeed.range), range(m.colorBySpeed.range);
    values.insert(values.end(), {double(m.uv.tilesX), double(m.uv.tilesY), double(m.uv.animationType),
                                 double(m.uv.rowIndex), m.uv.cycles, double(m.uv.randomRow)});
    const CollisionModule& c = m.collision;
    curve(c.m_Dampen), curve(c.m_Bounce), curve(c.m_EnergyLossOnCollision);
    values.insert(values.end(),
                  {double(c.type), double(c.collisionMode), c.minKillSpeed, c.radiusScale,
                   double(c.collidesWithDynamic), double(c.interiorCollisions), double(c.maxCollisionShapes),
                   double(c.collidesWith.m_Bits), double(c.quality), c.voxelSize, double(c.collisionMessages)});
    for (const PPtr<Transform>& plane : c.planes)
        values.push_back(plane.GetInstanceID());
    for (const SubEmitterReference* reference :
         {&m.sub.subEmitterBirth, &m.sub.subEmitterBirth1, &m.sub.subEmitterCollision, &m.sub.subEmitterCollision1,
          &m.sub.subEmitterDeath, &m.sub.subEmitterDeath1})
        values.push_back(reference->GetInstanceID());
    return values;
}

std::vector<uint8_t> BufferBytes(const dynamic_array<uint8_t>& buffer)
{
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

std::vector<uint8_t> StoredBytes(Object& asset)
{
    dynamic_array<uint8_t> written;
    EXPECT_TRUE(WriteObjectToBuffer(asset, written));
    return BufferBytes(written);
}

// "name type" of each child of the node at the path.
std::vector<std::string> Children(const TypeTree& tree, const char* path)
{
    std::vector<std::string> names;
    const TypeTreeIterator root(&tree, 0);
    const TypeTreeIterator node = *path ? root.FindChildByPath(path) : root;
    if (node.IsNull())
        return {"missing"};
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        names.push_back(std::string(child.Name()) + " " + child.Type());
    return names;
}

bool AlignsAfter(const TypeTree& tree, const char* path)
{
    return (MetaFlagsOf(tree, path) & kAlignBytesFlag) != 0;
}

// The reading modes a stored module goes through, each from data of its own byte order.
enum class ReadMode
{
    Native,
    Swapped,
    TypeTree,
};

class LookMotionCollisionModuleForms : public SerializeTest
{
protected:
    void SetUp() override
    {
        RegisterClassCallbacks(LookCollisionModulesAsset::kClassID, &LookCollisionModulesAsset::RegisterClass, nullptr,
                               nullptr, nullptr);
        RegisterClassCallbacks(OlderLayoutCollisionAsset::kClassID, &OlderLayoutCollisionAsset::RegisterClass, nullptr,
                               nullptr, nullptr);
        SerializeTest::SetUp();
    }

    LookCollisionModulesAsset* MakeAsset()
    {
        LookCollisionModulesAsset* asset = Produce<LookCollisionModulesAsset>();
        asset->SetName("modules");
        return asset;
    }

    // The asset written in the mode's byte order and read back into a fresh one.
    LookCollisionModulesAsset* WrittenAndRead(LookCollisionModulesAsset& source, ReadMode mode)
    {
        const uint32_t flags = mode == ReadMode::Swapped ? uint32_t(kSwapByteOrder) : 0u;
        dynamic_array<uint8_t> written;
        EXPECT_TRUE(WriteObjectToBuffer(source, written, flags));
        LookCollisionModulesAsset* read = MakeAsset();
        switch (mode) {
        case ReadMode::Native:
            EXPECT_TRUE(ReadObjectFromBuffer(*read, written));
            break;
        case ReadMode::Swapped:
            EXPECT_TRUE(ReadSwappedObjectFromBuffer(*read, written));
            break;
        case ReadMode::TypeTree: {
            TypeTree tree;
            GenerateTypeTree(source, tree);
            EXPECT_TRUE(ReadObjectWithTypeTree(*read, tree, written));
            break;
        }
        }
        return read;
    }
};

TEST_F(LookMotionCollisionModuleForms, DefaultsAreThoseOfAFreshModule)
{
    const LookCollisionModules m;
    for (const ParticleModule* module :
         std::initializer_list<const ParticleModule*>{&m.size, &m.rotation, &m.color, &m.uv, &m.sizeBySpeed,
                                                      &m.rotationBySpeed, &m.colorBySpeed, &m.collision, &m.sub})
        EXPECT_FALSE(module->enabled);

    // Curves at scalar 1 in the scalar state unless listed; gradients white.
    for (const MinMaxCurve* curve :
         {&m.size.curve, &m.rotation.x, &m.rotation.y, &m.rotation.curve, &m.uv.frameOverTime, &m.sizeBySpeed.curve,
          &m.rotationBySpeed.x, &m.rotationBySpeed.y, &m.rotationBySpeed.curve, &m.collision.m_Bounce}) {
        EXPECT_EQ(1.0f, curve->scalar);
        EXPECT_EQ(MinMaxCurveState::ScalarValue, curve->minMaxState);
    }
    for (const MinMaxCurve* curve : {&m.collision.m_Dampen, &m.collision.m_EnergyLossOnCollision}) {
        EXPECT_EQ(0.0f, curve->scalar);
        EXPECT_EQ(MinMaxCurveState::ScalarValue, curve->minMaxState);
    }
    for (const MinMaxGradient* gradient : {&m.color.gradient, &m.colorBySpeed.gradient}) {
        EXPECT_EQ(MinMaxGradientState::SingleColor, gradient->minMaxState);
        EXPECT_EQ(PackedColor32(255, 255, 255, 255), gradient->maxColor);
    }
    EXPECT_FALSE(m.rotation.separateAxes);
    EXPECT_FALSE(m.rotationBySpeed.separateAxes);
    for (const Vector2f* range : {&m.sizeBySpeed.range, &m.rotationBySpeed.range, &m.colorBySpeed.range}) {
        EXPECT_EQ(0.0f, range->x);
        EXPECT_EQ(1.0f, range->y);
    }

    EXPECT_EQ(1, m.uv.tilesX);
    EXPECT_EQ(1, m.uv.tilesY);
    EXPECT_EQ(UVModule::kWholeSheet, m.uv.animationType);
    EXPECT_EQ(0, m.uv.rowIndex);
    EXPECT_EQ(1.0f, m.uv.cycles);
    EXPECT_TRUE(m.uv.randomRow);

    const CollisionModule& c = m.collision;
    EXPECT_EQ(CollisionModule::kPlanes, c.type);
    EXPECT_EQ(CollisionModule::kCollide3D, c.collisionMode);
    EXPECT_EQ(0.0f, c.minKillSpeed);
    EXPECT_EQ(1.0f, c.radiusScale);
    EXPECT_TRUE(c.collidesWithDynamic);
    EXPECT_TRUE(c.interiorCollisions);
    EXPECT_EQ(256, c.maxCollisionShapes);
    EXPECT_EQ(0xFFFFFFFFu, c.collidesWith.m_Bits);
    EXPECT_EQ(0, c.quality);
    EXPECT_EQ(0.5f, c.voxelSize);
    EXPECT_FALSE(c.collisionMessages);
    for (const PPtr<Transform>& plane : c.planes)
        EXPECT_EQ(0, plane.GetInstanceID());

    for (const SubEmitterReference* reference :
         {&m.sub.subEmitterBirth, &m.sub.subEmitterBirth1, &m.sub.subEmitterCollision, &m.sub.subEmitterCollision1,
          &m.sub.subEmitterDeath, &m.sub.subEmitterDeath1})
        EXPECT_EQ(0, reference->GetInstanceID());
}

TEST_F(LookMotionCollisionModuleForms, StoredLayoutNamesTypesVersionsAndAlignment)
{
    LookCollisionModulesAsset* asset = MakeAsset();
    TypeTree tree;
    GenerateTypeTree(*asset, tree);

    const std::vector<std::string> axes = {"enabled bool", "x MinMaxCurve", "y MinMaxCurve", "curve MinMaxCurve",
                                           "separateAxes bool"};
    std::vector<std::string> axesAndRange = axes;
    axesAndRange.push_back("range Vector2f");
    const std::vector<std::string> planes = {"plane0 PPtr<Transform>", "plane1 PPtr<Transform>",
                                             "plane2 PPtr<Transform>", "plane3 PPtr<Transform>",
                                             "plane4 PPtr<Transform>", "plane5 PPtr<Transform>"};
    std::vector<std::string> collision = {"enabled bool", "type int", "collisionMode int"};
    collision.insert(collision.end(), planes.begin(), planes.end());
    collision.insert(collision.end(),
                     {"m_Dampen MinMaxCurve", "m_Bounce MinMaxCurve", "m_EnergyLossOnCollision MinMaxCurve",
                      "minKillSpeed float", "radiusScale float", "collidesWith BitField", "maxCollisionShapes int",
                      "quality int", "voxelSize float", "collisionMessages bool", "collidesWithDynamic bool",
                      "interiorCollisions bool"});
    const struct
    {
        const char* path;
        std::vector<std::string> children;
    } layouts[] = {
        {"",
         {"m_Name string", "SizeModule SizeModule", "RotationModule RotationModule", "ColorModule ColorModule",
          "UVModule UVModule", "SizeBySpeedModule SizeBySpeedModule", "RotationBySpeedModule RotationBySpeedModule",
          "ColorBySpeedModule ColorBySpeedModule", "CollisionModule CollisionModule", "SubModule SubModule"}},
        {"SizeModule", {"enabled bool", "curve MinMaxCurve"}},
        {"RotationModule", axes},
        {"ColorModule", {"enabled bool", "gradient MinMaxGradient"}},
        {"UVModule",
         {"enabled bool", "frameOverTime MinMaxCurve", "tilesX int", "tilesY int", "animationType int", "rowIndex int",
          "cycles float", "randomRow bool"}},
        {"SizeBySpeedModule", {"enabled bool", "curve MinMaxCurve", "range Vector2f"}},
        {"RotationBySpeedModule", axesAndRange},
        {"ColorBySpeedModule", {"enabled bool", "gradient MinMaxGradient", "range Vector2f"}},
        {"CollisionModule", collision},
        {"CollisionModule.collidesWith", {"m_Bits unsigned int"}},
        {"CollisionModule.plane3", {"m_FileID int", "m_PathID SInt64"}},
        {"SubModule",
         {"enabled bool", "subEmitterBirth PPtr<ParticleSystem>", "subEmitterBirth1 PPtr<ParticleSystem>",
          "subEmitterCollision PPtr<ParticleSystem>", "subEmitterCollision1 PPtr<ParticleSystem>",
          "subEmitterDeath PPtr<ParticleSystem>", "subEmitterDeath1 PPtr<ParticleSystem>"}},
        {"SubModule.subEmitterDeath1", {"m_FileID int", "m_PathID SInt64"}},
    };
    for (const auto& layout : layouts)
        EXPECT_EQ(layout.children, Children(tree, layout.path)) << layout.path;

    // The one-byte fields after which the stream is aligned, and those packed together before an alignment.
    for (const char* aligned : {"SizeModule.enabled", "RotationModule.enabled", "RotationModule.separateAxes",
                                "RotationBySpeedModule.separateAxes", "UVModule.randomRow", "CollisionModule.enabled",
                                "CollisionModule.interiorCollisions", "SubModule.enabled"})
        EXPECT_TRUE(AlignsAfter(tree, aligned)) << aligned;
    for (const char* packed : {"CollisionModule.collisionMessages", "CollisionModule.collidesWithDynamic"})
        EXPECT_FALSE(AlignsAfter(tree, packed)) << packed;
    EXPECT_EQ(1, TypeTreeIterator(&tree, 0).FindChildByPath("UVModule.randomRow").Node().m_ByteSize);

    EXPECT_EQ(2, TypeTreeIterator(&tree, 0).FindChildByPath("CollisionModule").Node().m_Version);
    EXPECT_EQ(2, TypeTreeIterator(&tree, 0).FindChildByPath("CollisionModule.collidesWith").Node().m_Version);
}

TEST_F(LookMotionCollisionModuleForms, WriteReadWriteIsByteIdenticalInEveryModeAndByteOrder)
{
    LookCollisionModulesAsset* original = MakeAsset();
    FillModules(original->modules);
    const std::vector<uint8_t> native = StoredBytes(*original);

    for (ReadMode mode : {ReadMode::Native, ReadMode::Swapped, ReadMode::TypeTree}) {
        LookCollisionModulesAsset* read = WrittenAndRead(*original, mode);
        EXPECT_EQ(native, StoredBytes(*read)) << int(mode);
        EXPECT_EQ(PlainValues(original->modules), PlainValues(read->modules)) << int(mode);
        LookCollisionModules& m = read->modules;
        EXPECT_TRUE(m.rotation.curve.hasCubicForm) << int(mode);
        EXPECT_EQ(original->modules.collision.m_Bounce.ValueAt(0.3f, 0.5f), m.collision.m_Bounce.ValueAt(0.3f, 0.5f));
        EXPECT_EQ(205, m.sub.subEmitterDeath1.GetInstanceID()) << int(mode);
        EXPECT_EQ(103, m.collision.planes[3].GetInstanceID()) << int(mode);

        // The swapped form, written again from what the swapped read gave, is the same bytes.
        if (mode == ReadMode::Swapped) {
            dynamic_array<uint8_t> swapped, again;
            ASSERT_TRUE(WriteObjectToBuffer(*original, swapped, kSwapByteOrder));
            ASSERT_TRUE(WriteObjectToBuffer(*read, again, kSwapByteOrder));
            EXPECT_EQ(BufferBytes(swapped), BufferBytes(again));
            EXPECT_NE(BufferBytes(swapped), native);
        }
    }
}

TEST_F(LookMotionCollisionModuleForms, ReferenceVisitingSeesPlanesThenSubEmitters)
{
    LookCollisionModulesAsset* asset = MakeAsset();
    FillModules(asset->modules);
    TableRemap remap;
    remap.table[102] = 900;
    remap.table[204] = 0;
    ReferenceRemapTransfer writeBack(0, true, &remap);
    asset->VirtualTransferVisitPPtrs(writeBack);

    std::vector<int> visited;
    for (const auto& visit : remap.visits)
        visited.push_back(visit.first);
    EXPECT_EQ((std::vector<int>{100, 101, 102, 103, 104, 105, 200, 201, 202, 203, 204, 205}), visited);
    EXPECT_EQ(900, asset->modules.collision.planes[2].GetInstanceID());
    EXPECT_EQ(0, asset->modules.sub.subEmitterDeath.GetInstanceID());
    EXPECT_EQ(205, asset->modules.sub.subEmitterDeath1.GetInstanceID());
}

TEST_F(LookMotionCollisionModuleForms, OutOfRangeStoredValuesAreBroughtIntoRangeInEveryReadingMode)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* what;
        std::function<void(LookCollisionModules&)> store;
        std::function<void(LookCollisionModules&)> expect;
    } cases[] = {
        {"tiles below one", [](LookCollisionModules& m) { m.uv.tilesX = 0, m.uv.tilesY = -3; },
         [](LookCollisionModules& m) {
             EXPECT_EQ(1, m.uv.tilesX);
             EXPECT_EQ(1, m.uv.tilesY);
         }},
        {"tiles past the geometry's fields", [](LookCollisionModules& m) { m.uv.tilesX = 100000, m.uv.tilesY = 40000; },
         [](LookCollisionModules& m) {
             EXPECT_EQ(UVModule::kMaxTilesX, m.uv.tilesX);
             EXPECT_EQ(UVModule::kMaxTilesY, m.uv.tilesY);
         }},
        {"animation type 5", [](LookCollisionModules& m) { m.uv.animationType = 5; },
         [](LookCollisionModules& m) { EXPECT_EQ(UVModule::kSingleRow, m.uv.animationType); }},
        {"animation type -1", [](LookCollisionModules& m) { m.uv.animationType = -1; },
         [](LookCollisionModules& m) { EXPECT_EQ(UVModule::kWholeSheet, m.uv.animationType); }},
        {"cycles 2.7", [](LookCollisionModules& m) { m.uv.cycles = 2.7f; },
         [](LookCollisionModules& m) { EXPECT_EQ(2.0f, m.uv.cycles); }},
        {"cycles 0.5", [](LookCollisionModules& m) { m.uv.cycles = 0.5f; },
         [](LookCollisionModules& m) { EXPECT_EQ(1.0f, m.uv.cycles); }},
        {"cycles NaN", [nan](LookCollisionModules& m) { m.uv.cycles = nan; },
         [](LookCollisionModules& m) { EXPECT_EQ(1.0f, m.uv.cycles); }},
        {"cycles infinite", [infinity](LookCollisionModules& m) { m.uv.cycles = infinity; },
         [](LookCollisionModules& m) { EXPECT_EQ(UVModule::kMaxCycles, m.uv.cycles); }},
        {"row 7 of 4", [](LookCollisionModules& m) { m.uv.tilesY = 4, m.uv.rowIndex = 7; },
         [](LookCollisionModules& m) { EXPECT_EQ(3, m.uv.rowIndex); }},
        {"row -2", [](LookCollisionModules& m) { m.uv.tilesY = 4, m.uv.rowIndex = -2; },
         [](LookCollisionModules& m) { EXPECT_EQ(0, m.uv.rowIndex); }},
        {"frame curve scalar 1.5", [](LookCollisionModules& m) { m.uv.frameOverTime.scalar = 1.5f; },
         [](LookCollisionModules& m) {
             EXPECT_EQ(1.0f, m.uv.frameOverTime.scalar);
             EXPECT_EQ(1.0f, m.uv.frameOverTime.ValueAt(0.5f, 0.5f));
         }},
        {"frame curve scalar NaN", [nan](LookCollisionModules& m) { m.uv.frameOverTime.scalar = nan; },
         [](LookCollisionModules& m) { EXPECT_EQ(0.0f, m.uv.frameOverTime.scalar); }},
        {"size speed range (5, 5)", [](LookCollisionModules& m) { m.sizeBySpeed.range = Vector2f(5.0f, 5.0f); },
         [](LookCollisionModules& m) {
             EXPECT_EQ(5.0f - 0.001f, m.sizeBySpeed.range.x);
             EXPECT_EQ(5.0f, m.sizeBySpeed.range.y);
         }},
        {"colour speed range (8, 2)", [](LookCollisionModules& m) { m.colorBySpeed.range = Vector2f(8.0f, 2.0f); },
         [](LookCollisionModules& m) {
             EXPECT_EQ(2.0f - 0.001f, m.colorBySpeed.range.x);
             EXPECT_EQ(2.0f, m.colorBySpeed.range.y);
         }},
        {"rotation speed range (5, 5)", [](LookCollisionModules& m) { m.rotationBySpeed.range = Vector2f(5.0f, 5.0f); },
         [](LookCollisionModules& m) {
             EXPECT_EQ(5.0f, m.rotationBySpeed.range.x);
             EXPECT_EQ(5.0f + 0.001f, m.rotationBySpeed.range.y);
         }},
        {"rotation speed range (2, NaN)",
         [nan](LookCollisionModules& m) { m.rotationBySpeed.range = Vector2f(2.0f, nan); },
         [](LookCollisionModules& m) { EXPECT_EQ(2.0f + 0.001f, m.rotationBySpeed.range.y); }},
        {"bounce 3", [](LookCollisionModules& m) { m.collision.m_Bounce.scalar = 3.0f; },
         [](LookCollisionModules& m) {
             EXPECT_EQ(2.0f, m.collision.m_Bounce.scalar);
             EXPECT_EQ(2.0f, m.collision.m_Bounce.ValueAt(0.0f, 0.0f));
         }},
        {"dampen -1 and energy loss 1.5",
         [](LookCollisionModules& m) {
             m.collision.m_Dampen.scalar = -1.0f, m.collision.m_EnergyLossOnCollision.scalar = 1.5f;
         },
         [](LookCollisionModules& m) {
             EXPECT_EQ(0.0f, m.collision.m_Dampen.scalar);
             EXPECT_EQ(1.0f, m.collision.m_EnergyLossOnCollision.scalar);
         }},
        {"radius scale 0", [](LookCollisionModules& m) { m.collision.radiusScale = 0.0f; },
         [](LookCollisionModules& m) { EXPECT_EQ(0.01f, m.collision.radiusScale); }},
        {"radius scale NaN", [nan](LookCollisionModules& m) { m.collision.radiusScale = nan; },
         [](LookCollisionModules& m) { EXPECT_EQ(0.01f, m.collision.radiusScale); }},
        {"type, mode and quality out of range",
         [](LookCollisionModules& m) { m.collision.type = 7, m.collision.collisionMode = -1, m.collision.quality = 9; },
         [](LookCollisionModules& m) {
             EXPECT_EQ(CollisionModule::kWorld, m.collision.type);
             EXPECT_EQ(CollisionModule::kCollide3D, m.collision.collisionMode);
             EXPECT_EQ(2, m.collision.quality);
         }},
        {"voxel size 0", [](LookCollisionModules& m) { m.collision.voxelSize = 0.0f; },
         [](LookCollisionModules& m) { EXPECT_EQ(CollisionModule::kMinVoxelSize, m.collision.voxelSize); }},
        {"voxel size -3", [](LookCollisionModules& m) { m.collision.voxelSize = -3.0f; },
         [](LookCollisionModules& m) { EXPECT_EQ(CollisionModule::kMinVoxelSize, m.collision.voxelSize); }},
        {"voxel size NaN", [nan](LookCollisionModules& m) { m.collision.voxelSize = nan; },
         [](LookCollisionModules& m) { EXPECT_EQ(CollisionModule::kMinVoxelSize, m.collision.voxelSize); }},
        {"voxel size infinite", [infinity](LookCollisionModules& m) { m.collision.voxelSize = infinity; },
         [](LookCollisionModules& m) {
             EXPECT_EQ(CollisionModule::kMaxVoxelSize, m.collision.voxelSize);
             EXPECT_TRUE(std::isfinite(4.0f * m.collision.voxelSize));
         }},
    };
    for (const auto& c : cases) {
        for (ReadMode mode : {ReadMode::Native, ReadMode::Swapped, ReadMode::TypeTree}) {
            SCOPED_TRACE(std::string(c.what) + ", mode " + std::to_string(int(mode)));
            LookCollisionModulesAsset* stored = MakeAsset();
            c.store(stored->modules);
            c.expect(WrittenAndRead(*stored, mode)->modules);
        }
    }
}

TEST_F(LookMotionCollisionModuleForms, OlderCollisionLayoutGivesItsFloatsToTheCurves)
{
    OlderLayoutCollisionAsset* older = Produce<OlderLayoutCollisionAsset>();
    older->SetName("modules");
    older->module.type = CollisionModule::kWorld;
    older->module.m_EnergyLossOnCollision.scalar = 0.4f;
    older->module.dampen = 0.25f;
    older->module.bounce = 1.5f;
    TypeTree tree;
    GenerateTypeTree(*older, tree);
    ASSERT_EQ(1, TypeTreeIterator(&tree, 0).FindChildByPath("CollisionModule").Node().m_Version);
    dynamic_array<uint8_t> written;
    ASSERT_TRUE(WriteObjectToBuffer(*older, written));

    LookCollisionModulesAsset* read = MakeAsset();
    ASSERT_TRUE(ReadObjectWithTypeTree(*read, tree, written));
    CollisionModule& c = read->modules.collision;
    EXPECT_EQ(CollisionModule::kWorld, c.type);
    EXPECT_EQ(0.25f, c.m_Dampen.scalar);
    EXPECT_EQ(1.5f, c.m_Bounce.scalar);
    EXPECT_TRUE(c.m_Bounce.hasCubicForm);
    EXPECT_EQ(1.5f, c.m_Bounce.ValueAt(0.5f, 0.0f));
    // Without its float the curve keeps what its own field gave.
    EXPECT_EQ(0.4f, c.m_EnergyLossOnCollision.scalar);

    // Data of the current layout never takes such floats.
    LookCollisionModulesAsset* current = MakeAsset();
    GenerateTypeTree(*older, tree);
    tree.Nodes()[TypeTreeIterator(&tree, 0).FindChildByPath("CollisionModule").Index()].m_Version = 2;
    ASSERT_TRUE(ReadObjectWithTypeTree(*current, tree, written));
    EXPECT_EQ(0.0f, current->modules.collision.m_Dampen.scalar);
    EXPECT_EQ(1.0f, current->modules.collision.m_Bounce.scalar);
}
} // namespace look_motion_collision_module_tests
