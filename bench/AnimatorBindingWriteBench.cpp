// An animator's per-frame transform write: 1,000 generic binding constants, each over a hierarchy of a root and 20
// bound transforms with a position and a rotation binding apiece, written from value arrays
// (WriteTransformValues) and announced (SendTransformChanges). Beside it a plain loop of the same silent setters
// over flat arrays of the same values, followed by SendPendingChanges on each root. Each animator evaluates values
// of its own, so the plain loop too reads per hierarchy arrays (positions and rotations, ready normalised) rather
// than one shared set that would stay in the first-level cache. Frames alternate between two poses, so every write
// changes its transform.
#include "BenchHierarchy.h"
#include "BenchTimings.h"
#include "ObjectModelBenchScope.h"

#include "Runtime/Animation/Binding/GenericBindingConstant.h"
#include "Runtime/Animation/Binding/TransformPathHash.h"
#include "Runtime/Animation/Evaluation/Blob/BlobRegion.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {
using namespace animation;

constexpr size_t kConstants = 1000;
constexpr uint32_t kBoundTransforms = 20;



// Pose p of bone i: a small offset and a turn about y.
Vector3f PositionOf(uint32_t pose, uint32_t bone)
{
    return Vector3f(0.1f * float(bone), 1.0f + 0.5f * float(pose), 0.0f);
}
Quaternionf RotationOf(uint32_t pose, uint32_t bone)
{
    const float angle = 0.01f * float(bone + 1) + 0.2f * float(pose);
    return Quaternionf(0.0f, std::sin(angle / 2), 0.0f, std::cos(angle / 2));
}

// The merged bindings as the set builder lays them out: every position (animated), then every rotation, one
// slot each in the value layout.
struct WriteBindings
{
    BlobRegionAllocator allocator;
    AnimationSetBindings bindings;
    TransformBinding transformBindings[2 * kBoundTransforms];

    WriteBindings()
    {
        uint32_t states[kBoundTransforms];
        for (uint32_t bone = 0; bone < kBoundTransforms; ++bone) {
            const int32_t parent = ParentBone(bone);
            states[bone] = AppendPathHash(parent < 0 ? kEmptyPathHashState : states[parent],
                                          ("Bone" + std::to_string(bone)).c_str());
            transformBindings[bone] = TransformBinding{PathHashOfState(states[bone]), kPositionChannel};
            transformBindings[kBoundTransforms + bone] =
                TransformBinding{PathHashOfState(states[bone]), kQuaternionChannel};
        }
        bindings.m_TransformBindingCount = 2 * kBoundTransforms;
        bindings.m_AnimatedTransformCount = 2 * kBoundTransforms;
        bindings.m_TransformBindings = transformBindings;
        bindings.m_AnimationSet = CreateAnimationClipSet(0, 1, 4, 0, allocator);
        ValueArrayConstant* values = CreateValueArrayConstant(kPositionValue, 2 * kBoundTransforms, allocator);
        for (uint32_t bone = 0; bone < kBoundTransforms; ++bone) {
            values->m_ValueArray[kBoundTransforms + bone].m_Type = kQuaternionValue;
            values->m_ValueArray[kBoundTransforms + bone].m_Index = bone;
        }
        bindings.m_AnimationSet->m_ValueConstant = values;
    }
    ~WriteBindings() { DestroyAnimationClipSet(bindings.m_AnimationSet, allocator); }
};

struct Scene
{
    ObjectModelBenchScope scope;
    WriteBindings bindings;
    AvatarConstant* avatar = nullptr;
    std::vector<Transform*> roots;
    std::vector<Transform*> bones; // kBoundTransforms per root
    std::vector<GenericBindingConstant*> constants;
    std::vector<ValueArray*> values[2]; // per pose, one array per constant

    Scene()
    {
        avatar = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform(), bindings.allocator);
        for (size_t index = 0; index < kConstants; ++index) {
            Transform* root = MakeBenchTransform("Root", nullptr);
            roots.push_back(root);
            const size_t first = bones.size();
            for (uint32_t bone = 0; bone < kBoundTransforms; ++bone) {
                const int32_t parent = ParentBone(bone);
                bones.push_back(MakeBenchTransform(("Bone" + std::to_string(bone)).c_str(),
                                              parent < 0 ? root : bones[first + size_t(parent)]));
            }
            GenericBindingConstant* constant =
                CreateGenericBindingConstant(bindings.bindings, *root, *avatar, nullptr, false, bindings.allocator);
            constants.push_back(constant);
            for (uint32_t pose = 0; pose < 2; ++pose) {
                ValueArray* array = CreateValueArray(*constant->m_Layer.m_ValueConstant, bindings.allocator);
                for (uint32_t bone = 0; bone < kBoundTransforms; ++bone) {
                    const Vector3f p = PositionOf(pose, bone);
                    const Quaternionf q = RotationOf(pose, bone);
                    array->m_PositionValues[bone] = math::float4(p.x, p.y, p.z, 0.0f);
                    array->m_QuaternionValues[bone] = math::float4(q.x, q.y, q.z, q.w);
                }
                values[pose].push_back(array);
            }
            root->SendPendingChanges();
        }
    }
    ~Scene()
    {
        for (size_t index = 0; index < kConstants; ++index) {
            DestroyValueArray(values[0][index], bindings.allocator);
            DestroyValueArray(values[1][index], bindings.allocator);
            DestroyGenericBindingConstant(constants[index], bindings.allocator);
        }
        DestroyAvatarConstant(avatar, bindings.allocator);
    }

    // Every constant bound all its bindings, so both loops do the same writes.
    bool FullyBound() const
    {
        for (const GenericBindingConstant* constant : constants) {
            if (!constant || constant->m_TransformCount != int32_t(2 * kBoundTransforms))
                return false;
            for (int32_t index = 0; index < constant->m_TransformCount; ++index)
                if (!constant->m_Transforms[index].transform)
                    return false;
        }
        return true;
    }
};

// Every bone stands in the pose the last frame wrote (the first frame already leaves the rest pose).
bool InPose(const Scene& scene, uint32_t pose)
{
    for (size_t index = 0; index < scene.bones.size(); ++index) {
        const uint32_t bone = uint32_t(index % kBoundTransforms);
        // Within what the engine's normalising of a rotation changes.
        if (Magnitude(scene.bones[index]->GetLocalPosition() - PositionOf(pose, bone)) > 1e-5f ||
            std::fabs(scene.bones[index]->GetLocalRotation().y - RotationOf(pose, bone).y) > 1e-5f)
            return false;
    }
    return !scene.bones.empty();
}

void ReportPerTransform(benchmark::State& state)
{
    state.counters["per_transform"] =
        benchmark::Counter(double(kConstants * kBoundTransforms),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BindingConstantWrite(benchmark::State& state)
{
    Scene scene;
    if (!scene.FullyBound()) {
        state.SkipWithError("the constants did not bind every transform");
        return;
    }
    uint32_t pose = 0;
    for (auto _ : state) {
        pose ^= 1;
        for (size_t index = 0; index < kConstants; ++index) {
            WriteTransformValues(*scene.constants[index], *scene.values[pose][index], *scene.roots[index]);
            SendTransformChanges(*scene.roots[index]);
        }
        benchmark::ClobberMemory();
    }
    CheckWork(state, InPose(scene, pose), "every bone stands in the last frame's pose");
    ReportPerTransform(state);
}
BENCHMARK(BM_BindingConstantWrite)->Unit(benchmark::kMicrosecond);

void BM_PlainSilentSetters(benchmark::State& state)
{
    Scene scene;
    std::vector<Vector3f> positions[2];
    std::vector<Quaternionf> rotations[2];
    for (uint32_t pose = 0; pose < 2; ++pose)
        for (size_t index = 0; index < kConstants; ++index)
            for (uint32_t bone = 0; bone < kBoundTransforms; ++bone) {
                positions[pose].push_back(PositionOf(pose, bone));
                rotations[pose].push_back(RotationOf(pose, bone));
            }
    uint32_t pose = 0;
    for (auto _ : state) {
        pose ^= 1;
        for (size_t index = 0; index < kConstants; ++index) {
            Transform* const* bones = &scene.bones[index * kBoundTransforms];
            const Vector3f* hierarchyPositions = &positions[pose][index * kBoundTransforms];
            const Quaternionf* hierarchyRotations = &rotations[pose][index * kBoundTransforms];
            for (uint32_t bone = 0; bone < kBoundTransforms; ++bone) {
                bones[bone]->SetLocalPositionWithoutNotification(hierarchyPositions[bone]);
                bones[bone]->SetLocalRotationWithoutNotification(hierarchyRotations[bone]);
            }
            scene.roots[index]->SendPendingChanges();
        }
        benchmark::ClobberMemory();
    }
    CheckWork(state, InPose(scene, pose), "every bone stands in the last frame's pose");
    ReportPerTransform(state);
}
BENCHMARK(BM_PlainSilentSetters)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio binding constants / plain silent setters = %.2f (target at most 1.3)\n",
                    reporter.Ratio("BM_BindingConstantWrite", "BM_PlainSilentSetters"));
    });
}
