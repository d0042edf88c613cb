// Cost of sending a component message to a game object (one bit test per component that does not handle it),
// of broadcasting one to every active game object of a large scene, of one update-list pass over many behaviours
// (relinking only, no allocation) and of the activation walk.
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourUpdateList.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include <benchmark/benchmark.h>

#include <utility>

namespace {
int64_t g_Calls = 0;
// Components woken and deactivated by the activation walks.
int64_t g_Woken = 0;
int64_t g_Deactivated = 0;

class CountingComponent : public Component
{
public:
    static constexpr int kClassID = 25;
    CountingComponent(int label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override
    {
        Component::AwakeAfterLoad(mode);
        ++g_Woken;
    }
    void Deactivate(DeactivateOperation operation) override
    {
        Component::Deactivate(operation);
        ++g_Deactivated;
    }
};

// The handler calls (messages or Updates) made since the last take.
int64_t TakeCalls()
{
    return std::exchange(g_Calls, 0);
}

class CountingBehaviour : public Behaviour
{
public:
    static constexpr int kClassID = 75;
    CountingBehaviour(int label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void Update() override { ++g_Calls; }
    void AddToManager() override { GetUpdateBehaviourManager()->AddBehaviour(m_Node, m_Key); }
    void RemoveFromManager() override { BehaviourUpdateList::RemoveBehaviour(m_Node); }
    int m_Key = 0;

private:
    BehaviourListNode m_Node{this};
};

void CountMessage(Component*, int, MessageData&)
{
    ++g_Calls;
}

class ObjectModelScope : public ObjectModelBenchScope
{
public:
    ObjectModelScope() : ObjectModelBenchScope(&RegisterCountingClasses, &RegisterCountingHandler) {}

    static void RegisterCountingClasses()
    {
        RegisterObjectClass(CountingComponent::kClassID, Component::kClassID, "Renderer", sizeof(CountingComponent),
                            &ProduceInstance<CountingComponent>, false, false);
        RegisterObjectClass(CountingBehaviour::kClassID, Behaviour::kClassID, "ConstantForce",
                            sizeof(CountingBehaviour), &ProduceInstance<CountingBehaviour>, false, false);
    }
    static void RegisterCountingHandler()
    {
        RegisterMessageCallback(CountingComponent::kClassID, kOnBecameVisible, &CountMessage, 0);
    }

    template <typename T> static T* Make()
    {
        return static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    }

    static GameObject* MakeActiveGameObject()
    {
        GameObject* gameObject = Make<GameObject>();
        gameObject->Reset();
        gameObject->AddComponentInternal(Make<Transform>());
        gameObject->Activate();
        return gameObject;
    }
};

// A game object with one handling component among range(0) components that do not handle the message (extra
// Transforms stand in for those).
void BM_SendMessageToGameObject(benchmark::State& state)
{
    ObjectModelScope scope;
    GameObject* gameObject = ObjectModelScope::MakeActiveGameObject();
    for (int64_t index = 1; index < state.range(0); ++index)
        gameObject->AddComponentInternal(ObjectModelScope::Make<Transform>());
    gameObject->AddComponentInternal(ObjectModelScope::Make<CountingComponent>());
    MessageData data;
    TakeCalls();
    for (auto _ : state)
        gameObject->SendMessage(kOnBecameVisible, data);
    CheckEqual(state, TakeCalls(), int64_t(state.iterations()), "the handler's calls");
}
BENCHMARK(BM_SendMessageToGameObject)->Arg(1)->Arg(8)->Arg(32);

// A broadcast to range(0) active game objects with their transforms, one of which handles the message: what the
// player pays at start and quit per application message on a large scene.
void BM_SendMessageToAllActiveGameObjects(benchmark::State& state)
{
    ObjectModelScope scope;
    GameObject* handler = ObjectModelScope::MakeActiveGameObject();
    handler->AddComponentInternal(ObjectModelScope::Make<CountingComponent>());
    for (int64_t index = 1; index < state.range(0); ++index)
        ObjectModelScope::MakeActiveGameObject();
    MessageData data;
    TakeCalls();
    for (auto _ : state)
        SendMessageToAllActiveGameObjects(kOnBecameVisible, data);
    CheckEqual(state, TakeCalls(), int64_t(state.iterations()), "the handler's calls");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SendMessageToAllActiveGameObjects)->Arg(100000)->Unit(benchmark::kMillisecond);

// One Update pass over range(0) behaviours spread over eight sort keys.
void BM_UpdateListPass(benchmark::State& state)
{
    ObjectModelScope scope;
    GameObject* gameObject = ObjectModelScope::MakeActiveGameObject();
    for (int64_t index = 0; index < state.range(0); ++index) {
        CountingBehaviour* behaviour = ObjectModelScope::Make<CountingBehaviour>();
        behaviour->m_Key = static_cast<int>(index % 8) - 4;
        gameObject->AddComponentInternal(behaviour);
    }
    // Joiners become members in a pass of their own.
    GetUpdateBehaviourManager()->Update();
    TakeCalls();
    for (auto _ : state)
        GetUpdateBehaviourManager()->Update();
    CheckEqual(state, TakeCalls(), int64_t(state.iterations()) * state.range(0), "the Update calls");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdateListPass)->Arg(100)->Arg(10000);

// Switching the root of 1,000 game objects off and on again: a chain (range(0) = 0) or one parent of all the
// others (range(0) = 1). Each game object carries one component, woken or deactivated by the walk.
void BM_ActivationWalk(benchmark::State& state)
{
    constexpr int kCount = 1000;
    ObjectModelScope scope;
    GameObject* root = ObjectModelScope::MakeActiveGameObject();
    GameObject* parent = root;
    for (int index = 1; index < kCount; ++index) {
        GameObject* gameObject = ObjectModelScope::MakeActiveGameObject();
        gameObject->AddComponentInternal(ObjectModelScope::Make<CountingComponent>());
        gameObject->QueryTransform()->LinkToParent(parent->QueryTransform());
        if (state.range(0) == 0)
            parent = gameObject;
    }
    g_Woken = g_Deactivated = 0;
    for (auto _ : state) {
        root->SetActive(false);
        root->SetActive(true);
    }
    // Every game object below the root carries one counting component.
    const int64_t walks = int64_t(state.iterations()) * (kCount - 1);
    CheckEqual(state, g_Deactivated, walks, "the components deactivated") &&
        CheckEqual(state, g_Woken, walks, "the components woken");
    state.SetItemsProcessed(state.iterations() * kCount * 2);
}
BENCHMARK(BM_ActivationWalk)->Arg(0)->Arg(1);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchProgram(argc, argv);
}
