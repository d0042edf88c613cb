#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Player/Settings/InputManager.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {
constexpr double kFrame = 1.0 / 60.0;
constexpr int kKeyA = 97;
constexpr int kKeyW = 119;
constexpr int kRight = 275;
constexpr int kLeft = 276;
constexpr int kLeftCtrl = 306;
constexpr int kMouse0 = 323;

InputAxis* FindAxis(InputManager& input, const char* name, int type)
{
    for (InputAxis& axis : input.GetAxes())
        if (axis.GetName() == name && axis.type == type)
            return &axis;
    return nullptr;
}

dynamic_array<uint8_t> WriteSnapshot(InputManager& input)
{
    dynamic_array<uint8_t> bytes;
    input.WriteClusterStateToBuffer(bytes);
    return bytes;
}

// Errors of a refused snapshot: its own, or the reader's report of data running past the end.
int CountRefusals(const std::string& text)
{
    int count = 0;
    for (const char* needle : {"Input cluster state refused", "is corrupted!"})
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++count;
    return count;
}

void PutInt32(dynamic_array<uint8_t>& bytes, size_t offset, int32_t value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
}
} // namespace

class InputManagerTest : public PlayerObjectTest
{
protected:
    void SetUp() override
    {
        PlayerObjectTest::SetUp();
        m_Input = Produce<InputManager>();
    }

    // Frames of the player: the input step, then the end of the frame.
    void RunFrames(int count, double deltaTime = kFrame)
    {
        for (int frame = 0; frame < count; ++frame) {
            m_Input->ProcessInput(deltaTime);
            m_Input->ClearFrameInput();
        }
    }

    InputManager* m_Input = nullptr;
};

TEST_F(InputManagerTest, KeySetsFollowTheFrame)
{
    m_Input->SetKeyState(kKeyA, true);
    m_Input->SetKeyState(kKeyA, true); // auto-repeat
    m_Input->SetKeyState(kKeyA, false);
    EXPECT_TRUE(m_Input->GetKeysDownThisFrame().Test(kKeyA));
    EXPECT_TRUE(m_Input->GetKeysUpThisFrame().Test(kKeyA));
    EXPECT_FALSE(m_Input->GetKeysHeld().Test(kKeyA));
    EXPECT_TRUE(m_Input->GetKey(kKeyA));
    m_Input->ClearFrameInput();
    EXPECT_FALSE(m_Input->GetKey(kKeyA));
    EXPECT_FALSE(m_Input->GetAnyKey());

    m_Input->SetKeyState(kKeyW, true);
    EXPECT_TRUE(m_Input->GetAnyKeyThisFrame());
    m_Input->ClearFrameInput();
    EXPECT_TRUE(m_Input->GetKey(kKeyW));
    EXPECT_TRUE(m_Input->GetAnyKey());
    EXPECT_FALSE(m_Input->GetKeyDown(kKeyW));
    EXPECT_FALSE(m_Input->GetAnyKeyThisFrame());
    // A repeated report of a held key is no new press.
    m_Input->SetKeyState(kKeyW, true);
    EXPECT_FALSE(m_Input->GetKeyDown(kKeyW));
    m_Input->SetKeyState(kKeyW, false);
    EXPECT_TRUE(m_Input->GetKeyUp(kKeyW));
}

TEST_F(InputManagerTest, FindKeyDownSkipsTheAnyJoystickCodes)
{
    int code = -1;
    EXPECT_FALSE(m_Input->FindKeyDownThisFrame(code));
    m_Input->SetKeyState(331, true);
    m_Input->SetKeyState(351, true);
    ASSERT_TRUE(m_Input->FindKeyDownThisFrame(code));
    EXPECT_EQ(code, 351);
    m_Input->SetKeyState(569, true);
    m_Input->SetKeyState(8, true);
    ASSERT_TRUE(m_Input->FindKeyDownThisFrame(code));
    EXPECT_EQ(code, 8);
}

TEST_F(InputManagerTest, JoystickTableIgnoresEntriesOutsideIt)
{
    for (auto [row, axis] : {std::pair{12, 0}, {0, 28}, {-1, 0}, {0, -1}}) {
        m_Input->SetJoystickPosition(row, axis, 1.0f);
        EXPECT_EQ(m_Input->GetJoystickPosition(row, axis), 0.0f) << row << "," << axis;
    }
    m_Input->SetJoystickPosition(11, 27, 0.5f);
    EXPECT_EQ(m_Input->GetJoystickPosition(11, 27), 0.5f);
}

TEST_F(InputManagerTest, JoysticksMergeIntoRowZeroByLargestMagnitude)
{
    m_Input->SetJoystickPosition(1, 0, 0.3f);
    m_Input->SetJoystickPosition(2, 0, -0.3f); // a tie keeps the lower joystick
    m_Input->SetJoystickPosition(3, 1, -0.8f);
    m_Input->SetJoystickPosition(0, 2, 0.9f); // row 0 is recomputed, not kept
    m_Input->ProcessInput(kFrame);
    EXPECT_EQ(m_Input->GetJoystickPosition(0, 0), 0.3f);
    EXPECT_EQ(m_Input->GetJoystickPosition(0, 1), -0.8f);
    EXPECT_EQ(m_Input->GetJoystickPosition(0, 2), 0.0f);
}

struct KeyAxisCase
{
    const char* what;
    float start;
    std::vector<int> held;
    int frames;
    float value;
    float raw;
};

TEST_F(InputManagerTest, KeyAxesMoveWithSensitivityGravityAndSnap)
{
    const KeyAxisCase cases[] = {
        {"right held from 0 gains 0.05 a frame", 0.0f, {kRight}, 1, 0.05f, 1.0f},
        {"right held six frames", 0.0f, {kRight}, 6, 0.3f, 1.0f},
        {"right held stops at 1", 0.9f, {kRight}, 6, 1.0f, 1.0f},
        {"left snaps a positive value to 0", 0.5f, {kLeft}, 1, 0.0f, -1.0f},
        {"left below zero keeps falling", -0.5f, {kLeft}, 1, -0.55f, -1.0f},
        {"right from below zero snaps, then gravity lifts", -0.5f, {kRight}, 1, 0.0f, 1.0f},
        {"both held freeze the value", 0.4f, {kRight, kLeft}, 3, 0.4f, 0.0f},
        {"released, gravity pulls to 0", 0.4f, {}, 1, 0.35f, 0.0f},
        {"released, gravity stops at 0", 0.02f, {}, 1, 0.0f, 0.0f},
        {"released below 0, gravity stops at 0", -0.02f, {}, 1, 0.0f, 0.0f},
    };
    for (const KeyAxisCase& test : cases) {
        SCOPED_TRACE(test.what);
        m_Input->ResetInputState();
        InputAxis* horizontal = FindAxis(*m_Input, "Horizontal", 0);
        ASSERT_NE(horizontal, nullptr);
        horizontal->value = test.start;
        for (int code : test.held)
            m_Input->SetKeyState(code, true);
        RunFrames(test.frames);
        EXPECT_NEAR(horizontal->value, test.value, 1e-5);
        EXPECT_EQ(horizontal->rawValue, test.raw);
        EXPECT_NEAR(m_Input->GetAxis("Horizontal"), test.value, 1e-5);
        EXPECT_EQ(m_Input->GetAxisRaw("Horizontal"), test.raw);
    }
}

TEST_F(InputManagerTest, AKeyAxisWithoutGravityKeepsItsValue)
{
    InputAxis* jump = FindAxis(*m_Input, "Jump", 0);
    ASSERT_NE(jump, nullptr);
    jump->gravity = 0.0f;
    jump->value = 0.25f;
    RunFrames(3);
    EXPECT_EQ(jump->value, 0.25f);
}

TEST_F(InputManagerTest, QueriesByNameTakeTheLargestMagnitude)
{
    InputAxis* keys = FindAxis(*m_Input, "Horizontal", 0);
    InputAxis* stick = FindAxis(*m_Input, "Horizontal", 2);
    ASSERT_TRUE(keys && stick);
    const struct
    {
        float keys;
        float stick;
        float expected;
    } cases[] = {{0.4f, -0.9f, -0.9f}, {0.4f, -0.4f, 0.4f}, {0.0f, 0.0f, 0.0f}, {0.0f, -0.1f, -0.1f}};
    for (const auto& test : cases) {
        keys->value = test.keys;
        stick->value = test.stick;
        EXPECT_EQ(m_Input->GetAxis("Horizontal"), test.expected) << test.keys << " " << test.stick;
    }
    EXPECT_EQ(m_Input->GetAxis("horizontal"), 0.0f);
    EXPECT_EQ(m_Input->GetAxis("Horizontal "), 0.0f);
    EXPECT_EQ(m_Input->GetAxis(""), 0.0f);
    EXPECT_FALSE(m_Input->GetButton("No Such Axis"));
}

TEST_F(InputManagerTest, JoystickAxesApplyTheDeadZone)
{
    InputAxis* stick = FindAxis(*m_Input, "Horizontal", 2);
    ASSERT_NE(stick, nullptr);
    ASSERT_EQ(stick->dead, 0.19f);
    const struct
    {
        float reading;
        bool invert;
        float value;
    } cases[] = {
        {0.19f, false, 0.0f}, {-0.1f, false, 0.0f},  {0.595f, false, 0.5f}, {-0.595f, false, -0.5f},
        {1.2f, false, 1.0f},  {-3.0f, false, -1.0f}, {0.595f, true, -0.5f}, {1.2f, true, -1.0f},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.reading);
        stick->invert = test.invert;
        stick->value = 0.0f;
        m_Input->SetJoystickPosition(1, 0, test.reading);
        m_Input->ProcessInput(kFrame);
        EXPECT_NEAR(stick->value, test.value, 1e-6);
        EXPECT_NEAR(stick->rawValue, test.invert ? -test.reading : test.reading, 1e-6);
    }
    // The default "Vertical" stick is inverted: a reading of 1 reports -1, also over two frames.
    m_Input->SetJoystickPosition(1, 1, 1.0f);
    RunFrames(2);
    EXPECT_EQ(FindAxis(*m_Input, "Vertical", 2)->value, -1.0f);
    // A joystick number or axis outside the table reads 0.
    stick->joyNum = 12;
    stick->invert = false;
    m_Input->ProcessInput(kFrame);
    EXPECT_EQ(stick->value, 0.0f);
}

TEST_F(InputManagerTest, MouseAxesIgnoreTheFrameTime)
{
    for (double deltaTime : {kFrame, 0.5, 0.0}) {
        m_Input->SetMouseDelta(Vector2f(10.0f, -20.0f));
        m_Input->SetMouseScrollDelta(Vector2f(2.0f, 3.0f));
        m_Input->ProcessInput(deltaTime);
        EXPECT_FLOAT_EQ(m_Input->GetAxis("Mouse X"), 1.0f);
        EXPECT_FLOAT_EQ(m_Input->GetAxis("Mouse Y"), -2.0f);
        EXPECT_FLOAT_EQ(m_Input->GetAxis("Mouse ScrollWheel"), 0.3f);
        EXPECT_FLOAT_EQ(m_Input->GetAxisRaw("Mouse X"), 1.0f); // the scaled value
    }
    InputAxis* scroll = FindAxis(*m_Input, "Mouse ScrollWheel", 1);
    scroll->axis = 3;
    m_Input->ProcessInput(kFrame);
    EXPECT_FLOAT_EQ(scroll->value, 0.2f);
    scroll->type = 7; // no known type: the value stays
    m_Input->SetMouseScrollDelta(Vector2f());
    m_Input->ProcessInput(kFrame);
    EXPECT_FLOAT_EQ(scroll->value, 0.2f);
}

// Queries by name go through an index of the axis list: every way of changing the list after a query shows.
TEST_F(InputManagerTest, QueriesFollowTheAxisListAfterALookup)
{
    constexpr int kKeyQ = 113;
    m_Input->SetKeyState(kKeyQ, true);
    m_Input->SetKeyState(32, true);
    EXPECT_FALSE(m_Input->GetButton("Dash"));
    EXPECT_TRUE(m_Input->GetButton("Jump"));

    m_Input->GetAxes()[5].SetName("Dash"); // "Jump" (space) renamed
    m_Input->GetAxes()[5].positiveButton = kKeyQ;
    EXPECT_TRUE(m_Input->GetButton("Dash"));
    EXPECT_FALSE(m_Input->GetButton("Jump")); // only the joystick's "Jump" is left

    InputAxis& added = m_Input->GetAxes().emplace_back("Horizontal");
    added.value = -0.7f;
    EXPECT_EQ(m_Input->GetAxis("Horizontal"), -0.7f);

    m_Input->GetAxes().pop_back();
    EXPECT_EQ(m_Input->GetAxis("Horizontal"), 0.0f);

    m_Input->Reset();
    EXPECT_FALSE(m_Input->GetButton("Dash"));
    EXPECT_TRUE(m_Input->GetButton("Jump"));

    // Many axes of one name and many names: all combined, none lost to the table's probing.
    m_Input->GetAxes().clear();
    for (int index = 0; index < 100; ++index) {
        const std::string name = index % 2 ? "Odd" : "Even " + std::to_string(index);
        InputAxis& axis = m_Input->GetAxes().emplace_back(name.c_str());
        axis.value = static_cast<float>(index) / 100.0f;
    }
    EXPECT_EQ(m_Input->GetAxis("Odd"), 0.99f);
    EXPECT_EQ(m_Input->GetAxis("Even 98"), 0.98f);
    EXPECT_EQ(m_Input->GetAxis("Even 99"), 0.0f);
}

TEST_F(InputManagerTest, ButtonsCountHeldAndThisFramesKeys)
{
    m_Input->SetKeyState(kLeftCtrl, true);
    m_Input->ClearFrameInput();
    EXPECT_TRUE(m_Input->GetButton("Fire1"));
    EXPECT_FALSE(m_Input->GetButtonDown("Fire1"));
    m_Input->SetKeyState(kMouse0, true);
    EXPECT_TRUE(m_Input->GetButtonDown("Fire1"));
    m_Input->SetKeyState(kMouse0, false);
    EXPECT_TRUE(m_Input->GetButtonUp("Fire1"));
    m_Input->SetKeyState(kLeftCtrl, false);
    m_Input->ClearFrameInput();
    EXPECT_FALSE(m_Input->GetButton("Fire1"));

    // Pressed and released within one frame still counts for GetButton.
    m_Input->SetKeyState(32, true);
    m_Input->SetKeyState(32, false);
    EXPECT_TRUE(m_Input->GetButton("Jump"));

    // The down and up queries only look at key axes.
    m_Input->ClearFrameInput();
    InputAxis* stick = FindAxis(*m_Input, "Horizontal", 2);
    constexpr int kKeyQ = 113; // on no key axis of that name
    stick->positiveButton = kKeyQ;
    m_Input->SetKeyState(kKeyQ, true);
    EXPECT_TRUE(m_Input->GetButton("Horizontal"));
    EXPECT_FALSE(m_Input->GetButtonDown("Horizontal"));
}

TEST_F(InputManagerTest, DescriptiveNamesMarkTheDirections)
{
    InputAxis& horizontal = *FindAxis(*m_Input, "Horizontal", 0);
    EXPECT_EQ(horizontal.GetDescriptiveName(false), "Horizontal (+)");
    EXPECT_EQ(horizontal.GetDescriptiveName(true), "Horizontal (-)");
    InputAxis& jump = *FindAxis(*m_Input, "Jump", 0);
    EXPECT_EQ(jump.GetDescriptiveName(false), "Jump");
    horizontal.descriptiveName = "Steer";
    EXPECT_EQ(horizontal.GetDescriptiveName(false), "Steer (+)");
    EXPECT_EQ(horizontal.GetDescriptiveName(true), "Steer (-)");
    horizontal.descriptiveNegativeName = "Left";
    EXPECT_EQ(horizontal.GetDescriptiveName(false), "Steer");
    EXPECT_EQ(horizontal.GetDescriptiveName(true), "Left");
}

TEST_F(InputManagerTest, ResetKeepsThePointerAndTexts)
{
    m_Input->SetKeyState(kKeyW, true);
    m_Input->SetJoystickPosition(2, 3, 0.7f);
    m_Input->SetMouseDelta(Vector2f(4.0f, 5.0f));
    m_Input->SetMouseScrollDelta(Vector2f(0.0f, 1.0f));
    m_Input->SetMousePosition(Vector2f(30.0f, 40.0f));
    m_Input->AppendInputString("x");
    RunFrames(1);
    m_Input->SetKeyState(kKeyW, true);
    m_Input->SetMouseDelta(Vector2f(4.0f, 5.0f));
    m_Input->ProcessInput(kFrame);
    ASSERT_NE(m_Input->GetAxis("Vertical"), 0.0f);
    m_Input->AppendInputString("y");
    m_Input->ResetInputState();
    EXPECT_FALSE(m_Input->GetAnyKey());
    EXPECT_EQ(m_Input->GetAxis("Vertical"), 0.0f);
    EXPECT_EQ(m_Input->GetAxisRaw("Vertical"), 0.0f);
    EXPECT_EQ(m_Input->GetJoystickPosition(2, 3), 0.0f);
    EXPECT_EQ(m_Input->GetMouseDelta().x, 0.0f);
    EXPECT_EQ(m_Input->GetMouseScrollDelta().y, 0.0f);
    EXPECT_EQ(m_Input->GetMousePosition().x, 30.0f);
    EXPECT_EQ(m_Input->GetMousePosition().y, 40.0f);
    EXPECT_EQ(m_Input->GetInputString(), "y");
    m_Input->ClearFrameInput();
    EXPECT_EQ(m_Input->GetInputString(), "");
}

TEST_F(InputManagerTest, ClusterSnapshotRoundTrips)
{
    m_Input->SetKeyState(kKeyW, true);
    m_Input->SetKeyState(569, true);
    m_Input->SetJoystickPosition(11, 27, -0.25f);
    m_Input->SetMouseDelta(Vector2f(1.0f, 2.0f));
    m_Input->SetMouseScrollDelta(Vector2f(3.0f, 4.0f));
    m_Input->SetMousePosition(Vector2f(5.0f, 6.0f));
    m_Input->GetAxes().resize(2);
    const dynamic_array<uint8_t> bytes = WriteSnapshot(*m_Input);

    InputManager* other = Produce<InputManager>();
    other->GetAxes()[0].value = 0.5f; // kept: values are not sent
    ASSERT_TRUE(other->ReadClusterStateFromBuffer(bytes));
    EXPECT_EQ(other->GetAxes().size(), 2u);
    EXPECT_EQ(other->GetAxes()[0].value, 0.5f);
    EXPECT_EQ(other->GetAxes()[1].GetName(), "Vertical");
    EXPECT_EQ(other->GetAxisRaw("Vertical"), 0.0f);
    EXPECT_TRUE(other->GetKeyDown(kKeyW) && other->GetKey(569));
    EXPECT_EQ(other->GetJoystickPosition(11, 27), -0.25f);
    EXPECT_EQ(other->GetMouseScrollDelta().y, 4.0f);
    EXPECT_EQ(other->GetMousePosition().x, 5.0f);
    const dynamic_array<uint8_t> again = WriteSnapshot(*other);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()));
}

TEST_F(InputManagerTest, ClusterSnapshotsWithWrongCountsAreRefusedWhole)
{
    m_Input->GetAxes().clear();
    m_Input->SetKeyState(kKeyW, true);
    const dynamic_array<uint8_t> bytes = WriteSnapshot(*m_Input);
    // Empty axis list, then 12 rows of 28 floats; then the first key set's counts.
    const size_t joysticks = 4;
    const size_t firstKeySet = joysticks + 4 + 12 * (4 + 28 * 4);
    const struct
    {
        const char* what;
        size_t offset;
        int32_t value;
    } cases[] = {
        {"571 bits", firstKeySet, 571},
        {"68 bytes", firstKeySet + 4, 68},
        {"13 joystick rows", joysticks, 13},
        {"29 joystick axes", joysticks + 4, 29},
        {"more axes than the bytes hold", 0, 1000},
        {"a negative row count", joysticks, -1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        InputManager* other = Produce<InputManager>();
        other->SetMousePosition(Vector2f(9.0f, 9.0f));
        const size_t axisCount = other->GetAxes().size();
        dynamic_array<uint8_t> bad = bytes;
        PutInt32(bad, test.offset, test.value);
        ReportCapture capture;
        EXPECT_FALSE(other->ReadClusterStateFromBuffer(bad));
        EXPECT_EQ(CountRefusals(capture.Finish()), 1) << capture.Finish();
        EXPECT_EQ(other->GetAxes().size(), axisCount);
        EXPECT_FALSE(other->GetAnyKey());
        EXPECT_EQ(other->GetMousePosition().x, 9.0f);
    }
    // Cut short anywhere: refused too.
    InputManager* other = Produce<InputManager>();
    dynamic_array<uint8_t> cut = bytes;
    cut.resize_uninitialized(bytes.size() - 4);
    ReportCapture capture;
    EXPECT_FALSE(other->ReadClusterStateFromBuffer(cut));
    EXPECT_FALSE(other->GetAnyKey());
}

TEST_F(InputManagerTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    WriteFuzzSeed(folder, "default-axes", WriteSnapshot(*m_Input));
    m_Input->SetKeyState(kRight, true);
    m_Input->SetKeyState(kMouse0, true);
    m_Input->SetKeyState(569, true);
    m_Input->SetJoystickPosition(1, 0, 0.5f);
    m_Input->SetMousePosition(Vector2f(100.0f, 200.0f));
    m_Input->GetAxes().resize(3);
    WriteFuzzSeed(folder, "three-axes-keys-held", WriteSnapshot(*m_Input));
}
