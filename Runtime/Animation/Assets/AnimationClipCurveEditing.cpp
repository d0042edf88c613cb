#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/CurveEditing.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/RectTransform.h"

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <utility>

namespace {
// What is left to do after a transform curve edit.
enum class CurveEdit
{
    kDone,        // the clip changed (or a bad component appended an empty curve): mark it modified if asked
    kErasedWhole, // a whole vector curve went: its users always hear, then as kDone
    kAbandoned,   // nothing changed and nothing is told
};

// One kind of transform curve: the attribute prefixes that select it, its component letters, the value of the
// components a merged float curve does not give, and the head of the message for removing a single component.
template <typename Value> struct TransformChannel
{
    const char* storedName;
    const char* scriptName;
    std::string_view components;
    Value defaultValue;
    const char* singleRemovalHead;
    bool erasureAlwaysTells;
};

const TransformChannel<Quaternionf> kLocalRotationCurves{"m_LocalRotation", "localRotation", "xyzw",
                                                     Quaternionf(0.0f, 0.0f, 0.0f, 1.0f),
                                                     "Can't remove individual animation rotation curve ", false};
const TransformChannel<Vector3f> kLocalEulerCurves{"m_LocalEuler", "localEuler", "xyz", Vector3f(0.0f, 0.0f, 0.0f),
                                               "Can't remove individual rotation animation curve ", true};
const TransformChannel<Vector3f> kLocalPositionCurves{"m_LocalPosition", "localPosition", "xyz",
                                                  Vector3f(0.0f, 0.0f, 0.0f),
                                                  "Can't remove individual position animation curve ", true};
const TransformChannel<Vector3f> kLocalScaleCurves{"m_LocalScale", "localScale", "xyz", Vector3f(1.0f, 1.0f, 1.0f),
                                               "Can't remove individual scale animation curve ", true};

template <typename Value> bool SelectsChannel(const TransformChannel<Value>& channel, const EngineString& attribute)
{
    return StartsWith(attribute, channel.storedName) || StartsWith(attribute, channel.scriptName);
}

template <typename Value>
CurveEdit EditTransformCurve(CurveSet<TransformCurveRecord<Value>>& set, const TransformChannel<Value>& channel,
                             const EngineString& path, const EngineString& attribute,
                             const AnimationCurve<float>* curve)
{
    auto found = std::find_if(set.begin(), set.end(), [&](const auto& record) { return record.path == path; });
    if (curve) {
        if (found == set.end()) {
            set.emplace_back();
            set.back().path = path;
            found = set.end() - 1;
        }
        const size_t component = channel.components.find(attribute.back());
        if (component == std::string_view::npos) {
            // The empty curve appended above stays, as stored clips expect of this edit.
            ORBEL_ERROR(("Can't assign curve because " + attribute + " is not a valid Transform property.").c_str());
            return CurveEdit::kDone;
        }
        SetCurveComponent(*curve, static_cast<int>(component), found->curve, channel.defaultValue);
        return CurveEdit::kDone;
    }
    if (attribute != channel.storedName && attribute != channel.scriptName) {
        ORBEL_ERROR((channel.singleRemovalHead + attribute + " you must remove the entire animation curve with " +
                     channel.storedName + ".")
                        .c_str());
        return CurveEdit::kAbandoned;
    }
    if (found == set.end())
        return CurveEdit::kAbandoned;
    set.erase(found);
    return channel.erasureAlwaysTells ? CurveEdit::kErasedWhole : CurveEdit::kDone;
}

// A float curve edit: replaced, added, or erased when curve is null.
CurveEdit EditFloatCurve(FloatCurves& set, const EngineString& path, int classID, int scriptInstanceID,
                         const EngineString& attribute, const AnimationCurve<float>* curve)
{
    auto found = std::find_if(set.begin(), set.end(), [&](const FloatCurve& record) {
        return record.classID == classID && record.path == path && record.attribute == attribute &&
               record.script.GetInstanceID() == scriptInstanceID;
    });
    if (!curve) {
        if (found == set.end())
            return CurveEdit::kAbandoned;
        set.erase(found);
        return CurveEdit::kDone;
    }
    if (found == set.end()) {
        FloatCurve& added = set.emplace_back();
        added.path = path;
        added.attribute = attribute;
        added.classID = classID;
        added.script = PPtr<MonoScript>(scriptInstanceID);
        found = set.end() - 1;
    }
    found->curve = *curve;
    return CurveEdit::kDone;
}

// The legacy wrap mode Once: a cut curve holds its end values.
constexpr int kCutCurveWrapMode = 1;

// Everything of a record but its keys.
template <typename Value> void CopyCurveIdentity(const TransformCurveRecord<Value>& from, TransformCurveRecord<Value>& to)
{
    to.path = from.path;
    to.cache = from.cache;
}

void CopyCurveIdentity(const FloatCurve& from, FloatCurve& to)
{
    to.path = from.path;
    to.attribute = from.attribute;
    to.classID = from.classID;
    to.script = from.script;
    to.cache = from.cache;
}

template <typename Record>
void AppendCurveRanges(const CurveSet<Record>& source, CurveSet<Record>& destination, float start, float stop,
                       float loopKeyTime, bool addLoopFrame)
{
    // By index over the curves there were at the start: the destination may be the source itself.
    const size_t count = source.size();
    for (size_t index = 0; index < count; ++index) {
        const Record& from = source[index];
        Record cut;
        if (!ExtractCurveRange(from.curve, cut.curve, start, stop))
            continue;
        CopyCurveIdentity(from, cut);
        cut.curve.SetRotationOrder(from.curve.GetRotationOrder());
        cut.curve.SetPreInfinityFromWrapMode(kCutCurveWrapMode);
        cut.curve.SetPostInfinityFromWrapMode(kCutCurveWrapMode);
        if (addLoopFrame) {
            cut.curve.AppendLoopKey(loopKeyTime);
            // The copy of the first key may lie in the other hemisphere from the key before it.
            if constexpr (std::is_same_v<Record, QuaternionCurve>)
                AlignLastQuaternionKey(cut.curve);
        }
        destination.push_back(std::move(cut));
    }
}
} // namespace

void AnimationClip::SetCurve(const EngineString& path, int classID, int scriptInstanceID,
                             const EngineString& attribute, const AnimationCurve<float>* curve, bool markModified)
{
    if (!IsLegacy()) {
        ORBEL_ERROR("Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips");
        return;
    }
    if (classID == -1) {
        ORBEL_ERROR("Can't assign curve because the type does not inherit from Component.");
        return;
    }

    const bool transform = classID == Transform::kClassID || classID == RectTransform::kClassID;
    CurveEdit edit;
    if (transform && SelectsChannel(kLocalRotationCurves, attribute))
        edit = EditTransformCurve(m_RotationCurves, kLocalRotationCurves, path, attribute, curve);
    else if (transform && SelectsChannel(kLocalEulerCurves, attribute))
        edit = EditTransformCurve(m_EulerCurves, kLocalEulerCurves, path, attribute, curve);
    // A rect transform's position belongs to its layout, so it is animated as plain floats.
    else if (classID == Transform::kClassID && SelectsChannel(kLocalPositionCurves, attribute))
        edit = EditTransformCurve(m_PositionCurves, kLocalPositionCurves, path, attribute, curve);
    else if (transform && SelectsChannel(kLocalScaleCurves, attribute))
        edit = EditTransformCurve(m_ScaleCurves, kLocalScaleCurves, path, attribute, curve);
    else
        edit = EditFloatCurve(m_FloatCurves, path, classID, scriptInstanceID, attribute, curve);

    if (edit == CurveEdit::kAbandoned)
        return;
    if (edit == CurveEdit::kErasedWhole) {
        ReleaseMuscleClip();
        NotifyChanged();
    }
    if (markModified)
        ClipWasModified();
}

void AnimationClip::CopyCurveRange(AnimationClip& destination, float start, float stop, bool addLoopFrame) const
{
    if (start > stop)
        std::swap(start, stop);
    // The loop key lands one frame after the end, on the first key.
    const float loopKeyTime = stop - start + 1.0f / m_SampleRate;
    AppendCurveRanges(m_RotationCurves, destination.m_RotationCurves, start, stop, loopKeyTime, addLoopFrame);
    AppendCurveRanges(m_EulerCurves, destination.m_EulerCurves, start, stop, loopKeyTime, addLoopFrame);
    AppendCurveRanges(m_PositionCurves, destination.m_PositionCurves, start, stop, loopKeyTime, addLoopFrame);
    AppendCurveRanges(m_ScaleCurves, destination.m_ScaleCurves, start, stop, loopKeyTime, addLoopFrame);
    AppendCurveRanges(m_FloatCurves, destination.m_FloatCurves, start, stop, loopKeyTime, addLoopFrame);
}
