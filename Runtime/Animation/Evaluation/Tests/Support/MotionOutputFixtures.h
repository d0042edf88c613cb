#pragma once

#include "Runtime/Animation/Evaluation/Human/HumanPose.h"
#include "Runtime/Animation/Evaluation/Motion/MotionOutput.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// Motion output records whose every field differs, a field-by-field view of the record, and the table of which
// fields the evaluation's flags and mask select, for the copy, accumulation and lerp tests.
namespace motionfixtures {

using animation::MotionOutput;
using animation::xform;
using math::float4;

// Field groups the flags and mask select.
enum MotionGroup : uint32_t
{
    kNoGroup = 0,
    kVelocities = 1u << 0, // Velocity, AngularVelocity, GravityWeight
    kMotion = 1u << 1,     // MotionX, MotionStartX, MotionStopX
    kRoot = 1u << 2,       // PrevRootX, TargetX
    kLeftFoot = 1u << 3,   // LeftFootX
    kRightFoot = 1u << 4,  // RightFootX
    kHumanoid = 1u << 5,   // RootMotionXZWeight and the foot speeds
};

enum class FieldKind
{
    Scalar,
    Vector,
    Translation,
    Rotation,
    Scale,
    FootSpeed,
};

struct MotionField
{
    std::string name;
    size_t offset;
    size_t size;
    uint32_t group;
    FieldKind kind;
};

// Every field of the record, transforms split into translation, rotation and scale.
inline const std::vector<MotionField>& AllMotionFields()
{
    static const std::vector<MotionField> fields = [] {
        std::vector<MotionField> list;
        auto scalar = [&](const char* name, size_t offset, uint32_t group, FieldKind kind = FieldKind::Scalar) {
            list.push_back({name, offset, sizeof(float), group, kind});
        };
        auto vector = [&](const char* name, size_t offset, uint32_t group) {
            list.push_back({name, offset, sizeof(float4), group, FieldKind::Vector});
        };
        auto transform = [&](const char* name, size_t offset, uint32_t group) {
            list.push_back(
                {std::string(name) + ".t", offset + offsetof(xform, t), sizeof(float4), group, FieldKind::Translation});
            list.push_back(
                {std::string(name) + ".q", offset + offsetof(xform, q), sizeof(float4), group, FieldKind::Rotation});
            list.push_back(
                {std::string(name) + ".s", offset + offsetof(xform, s), sizeof(float4), group, FieldKind::Scale});
        };
        scalar("DeltaTime", offsetof(MotionOutput, DeltaTime), kNoGroup);
        vector("Velocity", offsetof(MotionOutput, Velocity), kVelocities);
        vector("AngularVelocity", offsetof(MotionOutput, AngularVelocity), kVelocities);
        transform("PrevMotionX", offsetof(MotionOutput, PrevMotionX), kNoGroup);
        transform("MotionX", offsetof(MotionOutput, MotionX), kMotion);
        transform("MotionStartX", offsetof(MotionOutput, MotionStartX), kMotion);
        transform("MotionStopX", offsetof(MotionOutput, MotionStopX), kMotion);
        transform("PrevRootX", offsetof(MotionOutput, PrevRootX), kRoot);
        transform("LeftFootX", offsetof(MotionOutput, LeftFootX), kLeftFoot);
        transform("RightFootX", offsetof(MotionOutput, RightFootX), kRightFoot);
        transform("TargetX", offsetof(MotionOutput, TargetX), kRoot);
        scalar("GravityWeight", offsetof(MotionOutput, GravityWeight), kVelocities);
        scalar("RootMotionXZWeight", offsetof(MotionOutput, RootMotionXZWeight), kHumanoid);
        scalar("LeftFootSpeedT", offsetof(MotionOutput, LeftFootSpeedT), kHumanoid, FieldKind::FootSpeed);
        scalar("LeftFootSpeedQ", offsetof(MotionOutput, LeftFootSpeedQ), kHumanoid, FieldKind::FootSpeed);
        scalar("RightFootSpeedT", offsetof(MotionOutput, RightFootSpeedT), kHumanoid, FieldKind::FootSpeed);
        scalar("RightFootSpeedQ", offsetof(MotionOutput, RightFootSpeedQ), kHumanoid, FieldKind::FootSpeed);
        return list;
    }();
    return fields;
}

inline std::array<float, 4> FieldLanes(const MotionOutput& motion, const MotionField& field)
{
    std::array<float, 4> lanes{};
    std::memcpy(lanes.data(), reinterpret_cast<const uint8_t*>(&motion) + field.offset, field.size);
    return lanes;
}

inline bool SameField(const MotionOutput& a, const MotionOutput& b, const MotionField& field)
{
    return std::memcmp(reinterpret_cast<const uint8_t*>(&a) + field.offset,
                       reinterpret_cast<const uint8_t*>(&b) + field.offset, field.size) == 0;
}

inline bool NearField(const MotionOutput& a, const MotionOutput& b, const MotionField& field, float tolerance)
{
    const std::array<float, 4> x = FieldLanes(a, field), y = FieldLanes(b, field);
    for (size_t lane = 0; lane < 4; ++lane)
        if (!(std::fabs(x[lane] - y[lane]) <= tolerance))
            return false;
    return true;
}

// A unit rotation that follows the seed, all four lanes positive.
inline float4 SeededMotionRotation(float seed)
{
    return math::normalize(float4(0.1f + seed, 0.2f + 0.5f * seed, 0.3f + 0.25f * seed, 1.0f));
}

// Every field distinct from a record made with another seed (seeds a few tenths apart): unit rotations, scales
// other than 1, positive foot speeds.
inline MotionOutput DistinctMotionOutput(float seed)
{
    MotionOutput motion;
    motion.DeltaTime = 0.01f + seed;
    motion.Velocity = float4(seed, 1.0f + seed, 2.0f + seed, 0.0f);
    motion.AngularVelocity = float4(-seed, 0.5f - seed, 0.25f + seed, 0.0f);
    float step = 0.0f;
    for (xform MotionOutput::*field :
         {&MotionOutput::PrevMotionX, &MotionOutput::MotionX, &MotionOutput::MotionStartX, &MotionOutput::MotionStopX,
          &MotionOutput::PrevRootX, &MotionOutput::LeftFootX, &MotionOutput::RightFootX, &MotionOutput::TargetX}) {
        step += 1.0f;
        xform& x = motion.*field;
        x.t = float4(seed + step, seed - step, 2.0f * seed + step, 0.0f);
        x.q = SeededMotionRotation(seed + 0.05f * step);
        x.s = float4(1.5f + seed, 1.25f + seed, 2.0f + seed, 1.0f);
    }
    motion.GravityWeight = 0.3f + seed;
    motion.RootMotionXZWeight = 0.6f + seed;
    motion.LeftFootSpeedT = 1.0f + seed;
    motion.LeftFootSpeedQ = 2.0f + seed;
    motion.RightFootSpeedT = 3.0f + seed;
    motion.RightFootSpeedQ = 4.0f + seed;
    return motion;
}

inline human::HumanPoseMask MaskWithBits(std::initializer_list<int32_t> bits)
{
    human::HumanPoseMask mask;
    for (int32_t bit : bits)
        human::MaskSetBit(mask, bit, true);
    return mask;
}

inline human::HumanPoseMask FullMask()
{
    human::HumanPoseMask mask;
    human::HumanPoseFullMask(mask);
    return mask;
}

// One combination of the evaluation's flags and a layer mask, and the field groups it selects.
struct SelectionCase
{
    const char* name;
    bool hasRootMotion;
    bool isHuman;
    human::HumanPoseMask mask;
    uint32_t groups;
};

inline std::vector<SelectionCase> SelectionCases()
{
    using human::kMaskRootBit;
    using human::MaskGoalBit;
    using human::MaskHandBit;
    using human::MaskMuscleBit;
    using human::MaskTDoFBit;
    // Every bit a motion field does not follow: muscles, hand goals, hands, translation DoF.
    const human::HumanPoseMask otherBits =
        MaskWithBits({MaskMuscleBit(0), MaskMuscleBit(51), MaskGoalBit(2), MaskGoalBit(3), MaskHandBit(0),
                      MaskHandBit(1), MaskTDoFBit(0), MaskTDoFBit(6)});
    return {
        {"neither flag, full mask", false, false, FullMask(), kNoGroup},
        {"generic, root bit alone", false, false, MaskWithBits({kMaskRootBit}), kNoGroup},
        {"root motion, full mask", true, false, FullMask(), kVelocities | kMotion},
        {"humanoid, empty mask", false, true, {}, kHumanoid},
        {"root motion humanoid, empty mask", true, true, {}, kVelocities | kMotion | kHumanoid},
        {"humanoid, root bit", false, true, MaskWithBits({kMaskRootBit}), kVelocities | kRoot | kHumanoid},
        {"humanoid, left foot goal", false, true, MaskWithBits({MaskGoalBit(0)}), kLeftFoot | kHumanoid},
        {"humanoid, right foot goal", false, true, MaskWithBits({MaskGoalBit(1)}), kRightFoot | kHumanoid},
        {"humanoid, muscles hands and hand goals", false, true, otherBits, kHumanoid},
        {"root motion humanoid, full mask", true, true, FullMask(),
         kVelocities | kMotion | kRoot | kLeftFoot | kRightFoot | kHumanoid},
    };
}

// For every case of the table, op (destination, source, case) must leave each selected field exactly the source's
// and every other field exactly the destination's.
inline void
ExpectCopiesSelectedFields(const std::function<void(MotionOutput&, const MotionOutput&, const SelectionCase&)>& op)
{
    const MotionOutput source = DistinctMotionOutput(0.2f);
    const MotionOutput before = DistinctMotionOutput(0.7f);
    for (const SelectionCase& c : SelectionCases()) {
        SCOPED_TRACE(c.name);
        MotionOutput destination = before;
        op(destination, source, c);
        for (const MotionField& field : AllMotionFields()) {
            const bool copied = (field.group & c.groups) != 0;
            EXPECT_TRUE(SameField(destination, copied ? source : before, field))
                << field.name << (copied ? " copied" : " kept");
        }
    }
}

} // namespace motionfixtures
