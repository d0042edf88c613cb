#include "Runtime/Player/Settings/InputManager.h"

#include "Runtime/Foundation/Hash/MurmurHash.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TransferSlots.h"

namespace {
struct DefaultAxis
{
    const char* name;
    int type;
    const char* positive;
    const char* negative;
    const char* altPositive;
    const char* altNegative;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;
    int axis;
};

const DefaultAxis kDefaultAxes[] = {
    {"Horizontal", 0, "right", "left", "d", "a", 3.0f, 0.001f, 3.0f, true, false, 0},
    {"Vertical", 0, "up", "down", "w", "s", 3.0f, 0.001f, 3.0f, true, false, 0},
    {"Fire1", 0, "left ctrl", "", "mouse 0", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Fire2", 0, "left alt", "", "mouse 1", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Fire3", 0, "left shift", "", "mouse 2", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Jump", 0, "space", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Mouse X", 1, "", "", "", "", 0.0f, 0.0f, 0.1f, false, false, 0},
    {"Mouse Y", 1, "", "", "", "", 0.0f, 0.0f, 0.1f, false, false, 1},
    {"Mouse ScrollWheel", 1, "", "", "", "", 0.0f, 0.0f, 0.1f, false, false, 2},
    {"Horizontal", 2, "", "", "", "", 0.0f, 0.19f, 1.0f, false, false, 0},
    {"Vertical", 2, "", "", "", "", 0.0f, 0.19f, 1.0f, false, true, 1},
    {"Fire1", 0, "joystick button 0", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Fire2", 0, "joystick button 1", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Fire3", 0, "joystick button 2", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Jump", 0, "joystick button 3", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Submit", 0, "return", "", "joystick button 0", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Submit", 0, "enter", "", "space", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Cancel", 0, "escape", "", "joystick button 1", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
};
constexpr size_t kDefaultAxisCount = sizeof(kDefaultAxes) / sizeof(kDefaultAxes[0]);
constexpr size_t kFirstSubmitAxis = 15;

void AppendDefaultAxes(InputAxisArray& axes, size_t first)
{
    for (size_t index = first; index < kDefaultAxisCount; ++index) {
        const DefaultAxis& row = kDefaultAxes[index];
        InputAxis& axis = axes.emplace_back(row.name);
        axis.type = row.type;
        axis.positiveButton = StringToKey(row.positive);
        axis.negativeButton = StringToKey(row.negative);
        axis.altPositiveButton = StringToKey(row.altPositive);
        axis.altNegativeButton = StringToKey(row.altNegative);
        axis.gravity = row.gravity;
        axis.dead = row.dead;
        axis.sensitivity = row.sensitivity;
        axis.snap = row.snap;
        axis.invert = row.invert;
        axis.axis = row.axis;
    }
}
} // namespace

uint32_t ComputeAxisNameHash(const EngineString& name)
{
    return MurmurHash2A(name.data(), name.size(), 0);
}

void InputAxis::SetName(const char* name)
{
    m_Name = name ? name : "";
    m_NameHash = ComputeAxisNameHash(m_Name);
}

void AddSubmitAndCancelAxes(InputAxisArray& axes)
{
    AppendDefaultAxes(axes, kFirstSubmitAxis);
}

InputManager::InputManager(int label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    MakeDefaultAxes();
}

void InputManager::MakeDefaultAxes()
{
    AppendDefaultAxes(m_Axes, 0);
}

void InputManager::Reset()
{
    m_Axes.clear();
    MakeDefaultAxes();
}

void InputManager::RegisterClass()
{
    RegisterDerivedClass<InputManager, GlobalGameManager>("InputManager", false);
}

InputManager* GetInputManager()
{
    Object* manager = ManagerContext::Get().GetManager(ManagerContext::kInputManager);
    return manager && IsDerivedFrom(*manager, InputManager::kClassID) ? static_cast<InputManager*>(manager) : nullptr;
}

void SetInputManagerShouldQuit(bool quit)
{
    if (InputManager* input = GetInputManager())
        input->SetShouldQuit(quit);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(InputManager)
