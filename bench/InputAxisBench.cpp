#include "BenchTimings.h"
#include "ObjectModelBenchScope.h"

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/Settings/InputManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

// Scripts ask for axes and buttons by name many times a frame: the input manager's queries over the 18 default
// axes against one lookup each in a map from name to value.

namespace {
// The distinct names of the default axes.
std::vector<std::string> AxisNames(const InputManager& input)
{
    std::vector<std::string> names;
    for (const InputAxis& axis : input.GetAxes()) {
        const std::string name = axis.GetName().c_str();
        bool seen = false;
        for (const std::string& known : names)
            seen = seen || known == name;
        if (!seen)
            names.push_back(name);
    }
    return names;
}

InputManager* MakeInput()
{
    return static_cast<InputManager*>(
        ProduceObject(InputManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
}

void ManagerQueries(benchmark::State& state)
{
    ObjectModelBenchScope scope(&RegisterPlayerClassCallbacks);
    InputManager* input = MakeInput();
    input->SetKeyState(275, true);
    input->ProcessInput(1.0 / 60.0);
    const std::vector<std::string> names = AxisNames(*input);
    const auto query = [&] {
        float sum = 0.0f;
        for (const std::string& name : names) {
            sum += input->GetAxis(name.c_str());
            sum += input->GetButton(name.c_str()) ? 1.0f : 0.0f;
        }
        return sum;
    };
    // The pressed right arrow moves the horizontal axis: the queries' sum is not 0.
    const float expected = query();
    float sum = 0.0f;
    for (auto _ : state) {
        sum = query();
        KeepInMemory(sum);
    }
    CheckWork(state, expected > 0.0f && sum == expected, "the last pass's sum of the axes and buttons");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()) * 2);
}

// The map's own best case: keys built once, outside the loop. With fromCallerText each query first makes its
// key from the caller's zero-terminated name, as a by-name query receives it.
void MapLookups(benchmark::State& state, bool fromCallerText)
{
    ObjectModelBenchScope scope(&RegisterPlayerClassCallbacks);
    InputManager* input = MakeInput();
    const std::vector<std::string> names = AxisNames(*input);
    std::unordered_map<std::string, float> values;
    std::unordered_map<std::string, float> buttons;
    for (const std::string& name : names) {
        values.emplace(name, 0.5f);
        buttons.emplace(name, 1.0f);
    }
    float sum = 0.0f;
    for (auto _ : state) {
        sum = 0.0f;
        for (const std::string& name : names) {
            if (fromCallerText) {
                sum += values.find(std::string(name.c_str()))->second;
                sum += buttons.find(std::string(name.c_str()))->second;
            } else {
                sum += values.find(name)->second;
                sum += buttons.find(name)->second;
            }
        }
        KeepInMemory(sum);
    }
    CheckEqual(state, sum, 1.5f * float(names.size()), "the last pass's sum of the values");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()) * 2);
}

BENCHMARK(ManagerQueries)->Name("Axes/InputManager");
BENCHMARK_CAPTURE(MapLookups, built, false)->Name("Axes/UnorderedMap");
BENCHMARK_CAPTURE(MapLookups, fromText, true)->Name("Axes/UnorderedMapFromText");
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nGetAxis and GetButton by name, 18 default axes: manager / map = %.2f (target at most 1)\n",
                    reporter.Ratio("Axes/InputManager", "Axes/UnorderedMap"));
        std::printf("the same, the map making its key from the caller's text: manager / map = %.2f\n",
                    reporter.Ratio("Axes/InputManager", "Axes/UnorderedMapFromText"));
    });
}
