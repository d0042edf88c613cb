#include "BenchTimings.h"
#include "ObjectModelBenchScope.h"

#include "Platform/Input/SDLJoysticks.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/Input/RawInputManager.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/Settings/InputManager.h"
#include "Runtime/Player/Settings/KeyNames.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <vector>

// Four game pads whose sticks and a button change every frame, handed to the input manager: the raw-input
// manager's update (SDL2's events become HID reports, read back and decoded) against reading the same pads with
// SDL2's getters and applying the axis formula and the button edges directly.

namespace {
constexpr int kPads = 4;
constexpr int kAxes = 6;
constexpr int kButtons = 15;
std::vector<SDL_Joystick*> g_Pads;

bool AttachPads()
{
    if (!StartSDLJoysticks())
        return false;
    for (int pad = 0; pad < kPads; ++pad) {
        SDL_VirtualJoystickDesc description{};
        description.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        description.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        description.naxes = kAxes;
        description.nbuttons = kButtons;
        description.nhats = 1;
        description.name = "Bench Pad";
        const int index = SDL_JoystickAttachVirtualEx(&description);
        SDL_Joystick* joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
        if (!joystick)
            return false;
        g_Pads.push_back(joystick);
    }
    SDL_PumpEvents();
    PumpSDLJoysticks();
    return true;
}

// The frame's change: both sticks swing and button 0 toggles.
void MovePads(int64_t frame)
{
    const int16_t value = frame % 2 ? 32767 : -32768;
    for (SDL_Joystick* pad : g_Pads) {
        for (int axis = 0; axis < 4; ++axis)
            SDL_JoystickSetVirtualAxis(pad, axis, value);
        SDL_JoystickSetVirtualButton(pad, 0, frame % 2 ? SDL_PRESSED : SDL_RELEASED);
    }
}

// The last frame's swing reached the input manager: every pad's first stick at its end (frame n leaves +1 when n is
// odd, -1 when even).
void CheckSticks(benchmark::State& state, InputManager& input, int64_t frame)
{
    const float expected = frame % 2 ? 1.0f : -1.0f;
    bool moved = true;
    for (int pad = 1; pad <= kPads; ++pad)
        moved = moved && input.GetJoystickPosition(pad, 0) == expected && input.GetJoystickPosition(pad, 3) == expected;
    CheckWork(state, frame == 0 || moved, "every pad's sticks stand where the last frame moved them");
}

struct InputScope
{
    ObjectModelBenchScope objects{&RegisterPlayerClassCallbacks};
    InputManager* input = static_cast<InputManager*>(
        ProduceObject(InputManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    InputScope() { ManagerContext::Get().SetManager(ManagerContext::kInputManager, input); }
    ~InputScope() { ManagerContext::Get().SetManager(ManagerContext::kInputManager, nullptr); }
};

void ManagerUpdate(benchmark::State& state)
{
    InputScope scope;
    RawInputManager manager;
    if (!manager.Initialize(nullptr) || manager.GetDevices().size() != kPads) {
        state.SkipWithError("pads not found");
        return;
    }
    manager.SetActive(true);
    // The pads as frame 0 leaves them, whatever the last run left: every timed frame is a change.
    MovePads(0);
    SDL_PumpEvents();
    PumpSDLJoysticks();
    manager.Update(false);
    int64_t frame = 0;
    for (auto _ : state) {
        MovePads(++frame);
        SDL_PumpEvents();
        PumpSDLJoysticks();
        manager.Update(false);
    }
    CheckSticks(state, *scope.input, frame);
    state.SetItemsProcessed(state.iterations() * kPads);
}

float AxisValue(int16_t value)
{
    const int64_t raw = int64_t(value) + 32768;
    constexpr int64_t kRange = 65535;
    return static_cast<float>(static_cast<double>(raw * 2 - kRange) / static_cast<double>(kRange));
}

void DirectRead(benchmark::State& state)
{
    InputScope scope;
    std::array<std::array<bool, kButtons>, kPads> previous{};
    std::array<std::array<int, kButtons>, kPads> ownKeys{};
    std::array<int, kButtons> commonKeys{};
    char name[40];
    for (int button = 0; button < kButtons; ++button) {
        std::snprintf(name, sizeof(name), "joystick button %d", button);
        commonKeys[static_cast<size_t>(button)] = StringToKey(name);
        for (int pad = 0; pad < kPads; ++pad) {
            std::snprintf(name, sizeof(name), "joystick %d button %d", pad + 1, button);
            ownKeys[static_cast<size_t>(pad)][static_cast<size_t>(button)] = StringToKey(name);
        }
    }
    MovePads(0);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_FINGERDOWN - 1);
    int64_t frame = 0;
    for (auto _ : state) {
        MovePads(++frame);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_FINGERDOWN - 1);
        for (int pad = 0; pad < kPads; ++pad) {
            SDL_Joystick* joystick = g_Pads[static_cast<size_t>(pad)];
            for (int axis = 0; axis < kAxes; ++axis)
                scope.input->SetJoystickPosition(pad + 1, axis, AxisValue(SDL_JoystickGetAxis(joystick, axis)));
            for (int button = 0; button < kButtons; ++button) {
                const bool down = SDL_JoystickGetButton(joystick, button) != 0;
                bool& before = previous[static_cast<size_t>(pad)][static_cast<size_t>(button)];
                if (down == before)
                    continue;
                before = down;
                scope.input->SetKeyState(commonKeys[static_cast<size_t>(button)], down);
                scope.input->SetKeyState(ownKeys[static_cast<size_t>(pad)][static_cast<size_t>(button)], down);
            }
        }
    }
    CheckSticks(state, *scope.input, frame);
    state.SetItemsProcessed(state.iterations() * kPads);
}

BENCHMARK(ManagerUpdate)->Name("Joysticks/RawInputManagerUpdate");
BENCHMARK(DirectRead)->Name("Joysticks/SDLGettersDirect");
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    if (!AttachPads()) {
        std::fprintf(stderr, "SDL2's virtual joysticks are not available: %s\n", SDL_GetError());
        return 1;
    }
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf(
            "\nFour pads changing every frame to the input manager: update / direct read = %.2f (target at most 2)\n",
            reporter.Ratio("Joysticks/RawInputManagerUpdate", "Joysticks/SDLGettersDirect"));
    });
}
