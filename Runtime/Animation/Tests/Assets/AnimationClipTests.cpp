#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Evaluation/Human/MuscleCurveNames.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {
// An asset that uses clips, as a controller does: its user list links to the clip's.
class ClipUser : public NamedObject
{
public:
    static constexpr int kClassID = 325; // unused by the engine
    ClipUser(int label, ObjectCreationMode mode) : NamedObject(label, mode), m_Users(this) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass() { RegisterDerivedClass<ClipUser, NamedObject>("ClipUser", false); }

    UserList m_Users;
};

// What reached the users and the legacy callback, in order, each with whether the clip's range was cached then.
std::vector<std::string> g_ClipLog;
AnimationClip* g_WatchedClip = nullptr;

std::string RangeState()
{
    return g_WatchedClip && g_WatchedClip->HasCachedRange() ? " cached" : " uncached";
}

void RecordMessage(Component*, int messageID, MessageData&)
{
    g_ClipLog.push_back(std::string(GetMessageHandler()->GetMessageName(messageID)) + RangeState());
}

void RecordLegacyChange(AnimationClip* clip, LegacyClipUserList& users)
{
    int count = 0;
    users.ForEach([&count](void*) { ++count; });
    g_ClipLog.push_back(std::string(clip ? "legacy clip" : "legacy deleted") + " " + std::to_string(count) +
                        RangeState());
}

class AnimationClipTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        RegisterAnimationClasses();
        RegisterClassCallbacks(ClipUser::kClassID, &ClipUser::RegisterClass, nullptr, nullptr, nullptr);
        ObjectModelTest::SetUp();
        CreateMessageHandler();
        InitializeAllClasses();
        RegisterMessageCallback(ClipUser::kClassID, kOnDidModifyMotion, &RecordMessage, 0);
        RegisterMessageCallback(ClipUser::kClassID, kOnDidDeleteMotion, &RecordMessage, 0);
        FinishMessageRegistration();
        human::InitializeMuscleCurveTables();
        AnimationClip::SetLegacyClipChanged(&RecordLegacyChange);
        g_ClipLog.clear();

        clip = Produce<AnimationClip>();
        g_WatchedClip = clip;
        user = Produce<ClipUser>();
        clip->AddUser(user->m_Users);
        clip->GetLegacyUsers().PushBack(legacyState);
    }

    void TearDown() override
    {
        g_WatchedClip = nullptr;
        AnimationClip::SetLegacyClipChanged(nullptr);
        ObjectModelTest::TearDown();
    }

    AnimationClip* clip = nullptr;
    ClipUser* user = nullptr;
    LegacyClipUser legacyState;
};

PPtrCurve ReferenceCurve(std::initializer_list<float> times)
{
    PPtrCurve record;
    for (float time : times)
        record.curve.push_back({time, PPtr<Object>(0)});
    return record;
}

Vector3Curve PositionCurve(std::initializer_list<float> times)
{
    Vector3Curve record;
    for (float time : times)
        record.curve.AddKey(Keyframe<Vector3f>(time, Vector3f(time, 0, 0)));
    return record;
}

FloatCurve AnimatorCurve(const char* attribute, int32_t classID = 95)
{
    FloatCurve record;
    record.attribute = attribute;
    record.classID = classID;
    return record;
}
} // namespace

TEST_F(AnimationClipTest, RangeCoversTheCurvesAndLengthFollowsIt)
{
    // An empty clip spans (0, 1), legacy or not.
    for (bool legacy : {false, true}) {
        clip->SetLegacy(legacy);
        clip->ClipWasModified();
        EXPECT_EQ(std::make_pair(0.0f, 1.0f), clip->GetRange());
        EXPECT_EQ(1.0f, clip->GetLength());
    }

    // The last reference key holds for one frame.
    clip->GetPPtrCurves().push_back(ReferenceCurve({0.0f, 1.0f}));
    clip->ClipWasModified();
    EXPECT_EQ(std::make_pair(0.0f, 1.0f + 1.0f / 60.0f), clip->GetRange());
    EXPECT_FLOAT_EQ(1.0f + 1.0f / 60.0f, clip->GetLength());

    // Empty curves add nothing; the others widen the range on either side.
    clip->GetPPtrCurves().push_back(ReferenceCurve({}));
    clip->GetPositionCurves().push_back(PositionCurve({}));
    clip->GetScaleCurves().push_back(PositionCurve({-0.5f, 0.25f}));
    clip->GetFloatCurves().push_back(AnimatorCurve("m_Weight", 114));
    clip->SetSampleRate(10.0f);
    clip->ClipWasModified();
    EXPECT_EQ(std::make_pair(-0.5f, 1.0f + 1.0f / 10.0f), clip->GetRange());
}

TEST_F(AnimationClipTest, RangeIsCachedUntilTheClipChanges)
{
    clip->GetPositionCurves().push_back(PositionCurve({0.0f, 2.0f}));
    clip->ClipWasModified();
    EXPECT_TRUE(clip->HasCachedRange());
    clip->GetPositionCurves().push_back(PositionCurve({3.0f, 4.0f}));
    EXPECT_EQ(std::make_pair(0.0f, 2.0f), clip->GetRange());
    // A changed sample rate leaves the cache alone.
    clip->SetSampleRate(30.0f);
    EXPECT_TRUE(clip->HasCachedRange());
    clip->ClipWasModified();
    EXPECT_EQ(std::make_pair(0.0f, 4.0f), clip->GetRange());
}

TEST_F(AnimationClipTest, SampleRateRefusesRatesBelowTheMinimum)
{
    struct Case
    {
        float rate;
        bool taken;
    };
    const Case cases[] = {{0.0f, false},      {-1.0f, false},
                          {0.000009f, false}, {std::numeric_limits<float>::quiet_NaN(), false},
                          {0.00001f, true},   {24.0f, true}};
    for (const Case& c : cases) {
        clip->SetSampleRate(60.0f);
        ReportCapture capture;
        clip->SetSampleRate(c.rate);
        const bool logged = capture.Contains("Framerate of 0 or less is not allowed");
        EXPECT_EQ(c.taken ? c.rate : 60.0f, clip->GetSampleRate()) << c.rate;
        EXPECT_EQ(!c.taken, logged) << c.rate;
    }
}

TEST_F(AnimationClipTest, ChangesTellTheUsersThenEmptyTheRangeThenTellTheLegacyUsers)
{
    clip->GetRotationCurves().push_back(QuaternionCurve());
    clip->GetPPtrCurves().push_back(ReferenceCurve({0.0f, 4.0f}));
    clip->GetRange();
    ASSERT_NE(nullptr, clip->GetBlobAllocator().Allocate(64, 16));
    clip->ClearCurves();
    // The muscle clip's blocks go with the curves.
    EXPECT_EQ(0u, clip->GetBlobAllocator().GetBlockCount());
    EXPECT_EQ((std::vector<std::string>{"OnDidModifyMotion cached", "legacy clip 1 uncached"}), g_ClipLog);
    EXPECT_TRUE(clip->GetRotationCurves().empty());
    EXPECT_TRUE(clip->GetPPtrCurves().empty());
    EXPECT_EQ(std::make_pair(0.0f, 1.0f), clip->GetRange());

    g_ClipLog.clear();
    clip->ClipWasModified();
    EXPECT_EQ((std::vector<std::string>{"OnDidModifyMotion cached", "legacy clip 1 uncached"}), g_ClipLog);
    // The range is computed again at the end.
    EXPECT_TRUE(clip->HasCachedRange());

    g_ClipLog.clear();
    clip->AwakeAfterLoad(0);
    EXPECT_EQ((std::vector<std::string>{"OnDidModifyMotion cached", "legacy clip 1 uncached"}), g_ClipLog);
}

TEST_F(AnimationClipTest, QuaternionContinuityFlipsValuesAndTellsOnlyTheLegacyUsers)
{
    QuaternionCurve rotation;
    Keyframe<Quaternionf> keys[3] = {Keyframe<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)),
                                     Keyframe<Quaternionf>(1.0f, Quaternionf(0, 0, -0.6f, -0.8f)),
                                     Keyframe<Quaternionf>(2.0f, Quaternionf(0, 0, 0.6f, 0.8f))};
    keys[1].inSlope = Quaternionf(1, 2, 3, 4);
    rotation.curve.AssignKeys(std::begin(keys), std::end(keys));
    clip->GetRotationCurves().push_back(rotation);
    const auto range = clip->GetRange();

    clip->EnsureQuaternionContinuity();
    EXPECT_EQ((std::vector<std::string>{"legacy clip 1 cached"}), g_ClipLog);
    EXPECT_EQ(range, clip->GetRange());
    const AnimationCurve<Quaternionf>& fixed = clip->GetRotationCurves()[0].curve;
    EXPECT_EQ(0.8f, fixed.GetKey(1).value.w);
    EXPECT_EQ(0.8f, fixed.GetKey(2).value.w);
    // Slopes stay as they were.
    EXPECT_EQ(4.0f, fixed.GetKey(1).inSlope.w);
}

TEST_F(AnimationClipTest, DeletionTellsTheLegacyUsersThenUnlinksEveryone)
{
    ClipUser* other = Produce<ClipUser>();
    clip->AddUser(other->m_Users);
    LegacyClipUser secondState;
    clip->GetLegacyUsers().PushBack(secondState);

    DeleteObject(clip);
    g_WatchedClip = nullptr;
    EXPECT_EQ((std::vector<std::string>{"legacy deleted 2 uncached", "OnDidDeleteMotion uncached",
                                        "OnDidDeleteMotion uncached"}),
              g_ClipLog);
    EXPECT_EQ(0u, user->m_Users.GetLinkCount());
    EXPECT_EQ(0u, other->m_Users.GetLinkCount());
    EXPECT_FALSE(legacyState.IsLinked());
    EXPECT_FALSE(secondState.IsLinked());
}

TEST_F(AnimationClipTest, RenamingToAnotherNameTellsTheUsers)
{
    clip->SetName("Walk");
    clip->SetName("Walk");
    clip->SetName("Walking");
    clip->SetName("Walk");
    EXPECT_EQ(3u, g_ClipLog.size());
}

TEST_F(AnimationClipTest, HumanCurvesAreThoseBeyondTheRootCurves)
{
    struct Case
    {
        const char* attribute;
        int32_t classID;
        bool human;
    };
    const Case cases[] = {
        {"RootT.x", 95, false},
        {"MotionQ.w", 95, false},
        {human::MuscleCurveName(human::kGoalCurveFirst), 95, true},
        {human::MuscleCurveName(human::kMuscleCurveFirst), 95, true},
        {human::MuscleCurveName(human::kMuscleCurveFirst), 114, false},
        {"m_LocalPosition.x", 95, false},
    };
    for (const Case& c : cases) {
        clip->GetFloatCurves().assign(1, AnimatorCurve(c.attribute, c.classID));
        EXPECT_EQ(c.human, clip->IsHumanMotion()) << c.attribute << " " << c.classID;
    }
}

TEST_F(AnimationClipTest, RootMotionRenameTakesWholeMotionNamesOfTheAnimatorOnly)
{
    FloatCurves curves;
    for (const auto& [attribute, classID] : std::vector<std::pair<const char*, int32_t>>{
             {"MotionT.x", 95}, {"MotionQ.w", 95}, {"MotionQ.w2", 95}, {"MotionT", 95}, {"MotionT.y", 114}})
        curves.push_back(AnimatorCurve(attribute, classID));
    AnimationClip::RenameRootMotionCurves(curves);
    std::vector<std::string> renamed;
    for (const FloatCurve& record : curves)
        renamed.emplace_back(record.attribute.c_str());
    EXPECT_EQ((std::vector<std::string>{"RootT.x", "RootQ.w", "MotionQ.w2", "MotionT", "MotionT.y"}), renamed);
}

TEST_F(AnimationClipTest, ClipWithoutMuscleClipAnswersNeutrally)
{
    EXPECT_EQ(nullptr, clip->GetMuscleClip());
    EXPECT_EQ(0.0f, clip->GetAverageDuration());
    EXPECT_EQ(0.0f, clip->GetAverageAngularSpeed());
    EXPECT_EQ(0.0f, Magnitude(clip->GetAverageSpeed()));
    EXPECT_EQ(0.0f, clip->GetApparentSpeed());
    EXPECT_FALSE(clip->IsLooping());
    EXPECT_EQ(60.0f, clip->GetSampleRate());
    EXPECT_EQ((std::vector<int>{clip->GetInstanceID()}), AsVector(clip->GetClipInstanceIDs()));
}

TEST_F(AnimationClipTest, RegistrationMakesMotionAbstractAndKeepsOldFieldNames)
{
    EXPECT_EQ(nullptr, ProduceObject(Motion::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    EXPECT_TRUE(IsDerivedFromClassID(AnimationClip::kClassID, Motion::kClassID));
    EXPECT_TRUE(IsDerivedFromClassID(Motion::kClassID, NamedObject::kClassID));
    EXPECT_STREQ("AnimationClip", ClassIDToName(AnimationClip::kClassID));
    const auto* compressed = GetRenamedFieldRegistry().FindOldNames("AnimationClip", "m_Compressed");
    ASSERT_NE(nullptr, compressed);
    EXPECT_EQ(1u, compressed->count(EngineString("m_UseCompression")));
    const auto* settings = GetRenamedFieldRegistry().FindOldNames("AnimationClip", "m_AnimationClipSettings");
    ASSERT_NE(nullptr, settings);
    EXPECT_EQ(1u, settings->count(EngineString("m_MuscleClipInfo")));
}

namespace {
AnimationEvent TimedEvent(float time, const char* function)
{
    AnimationEvent event;
    event.time = time;
    event.functionName = function;
    return event;
}

std::vector<std::string> EventOrder(const AnimationClip& clip)
{
    std::vector<std::string> order;
    for (const AnimationEvent& event : clip.GetEvents())
        order.push_back(std::to_string(event.time).substr(0, 4) + " " + event.functionName.c_str());
    return order;
}
} // namespace

TEST_F(AnimationClipTest, EventsAreSortedByTimeAndEveryEditTellsTheUsers)
{
    const std::vector<std::string> told = {"OnDidModifyMotion cached", "legacy clip 1 uncached"};
    const AnimationEvent unsorted[] = {TimedEvent(0.5f, "b"), TimedEvent(0.25f, "a"), TimedEvent(0.75f, "c")};
    clip->GetRange();
    clip->SetEvents(unsorted);
    EXPECT_EQ((std::vector<std::string>{"0.25 a", "0.50 b", "0.75 c"}), EventOrder(*clip));
    EXPECT_EQ(told, g_ClipLog);

    // An added event goes before those of its time and after the earlier ones.
    g_ClipLog.clear();
    clip->GetRange();
    clip->AddEvent(TimedEvent(0.5f, "new"));
    clip->AddEvent(TimedEvent(1.0f, "last"));
    clip->AddEvent(TimedEvent(0.0f, "first"));
    EXPECT_EQ((std::vector<std::string>{"0.00 first", "0.25 a", "0.50 new", "0.50 b", "0.75 c", "1.00 last"}),
              EventOrder(*clip));
    EXPECT_EQ("OnDidModifyMotion cached", g_ClipLog.front());

    // The transient delivery pointers travel with a copy.
    AnimationEvent sent = TimedEvent(0.1f, "sent");
    sent.stateSender = reinterpret_cast<AnimationState*>(&sent);
    clip->AddEvent(sent);
    EXPECT_EQ(sent.stateSender, clip->GetEvents()[1].stateSender);

    // A NaN time from a script sorts last instead of upsetting the sort.
    const AnimationEvent withNaN[] = {TimedEvent(std::numeric_limits<float>::quiet_NaN(), "nan"), TimedEvent(0.5f, "b"),
                                      TimedEvent(0.25f, "a")};
    clip->SetEvents(withNaN);
    EXPECT_EQ("a", std::string(clip->GetEvents()[0].functionName.c_str()));
    EXPECT_EQ("nan", std::string(clip->GetEvents()[2].functionName.c_str()));
}

TEST_F(AnimationClipTest, EventsWidenTheRange)
{
    clip->GetPositionCurves().push_back(PositionCurve({0.5f, 1.0f}));
    const AnimationEvent events[] = {TimedEvent(0.25f, "early"), TimedEvent(1.5f, "late")};
    clip->SetEvents(events);
    EXPECT_EQ(std::make_pair(0.25f, 1.5f), clip->GetRange());
    // Events alone give their own span instead of (0, 1).
    clip->ClearCurves();
    EXPECT_EQ(std::make_pair(0.25f, 1.5f), clip->GetRange());
}
