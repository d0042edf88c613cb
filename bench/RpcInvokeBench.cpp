// 10,000 arriving "Greet" calls (a view ID, mode 1, a string and an int) unpacked and run on a script's [RPC]
// method through the engine's invocation, against the same unpacking written plainly: the string decoded into a
// buffer and made a managed string, the int read, the message info filled and one managed call per message. Both
// count the calls and sum the ints (checked). Prints the ratio (engine / plain, target at most 1.3) with the load
// average.
//
// Figures on the shared 15-core machine (ratio of medians): 1.30 over 7 interleaved rounds at load average 18
// (engine 2.88 ms, plain 2.21 ms), 1.50 over 7 rounds at load 34 (4.26 ms, 2.83 ms); earlier forms 1.37 (9
// rounds, load 41) and 1.34 (5 rounds, load 47). The target is not met with a margin. Profile of the engine side: beyond what both sides pay (the managed string, the managed
// call), the per-message look-up of the method on the behaviour (class-keyed table, name compare), the thread's
// domain read twice, the walk over the object's components and the argument unpacking through the packer.
#include "Platform/PeerLayer/StringCompressor.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/Scripting/RPCScriptBindings.h"
#include "Runtime/Network/StatePacker.h"
#include "bench/ScriptBenchSupport.h"

#include <vector>

namespace {
constexpr int kCalls = 10000;
constexpr int64_t kSumPerPass = int64_t(kCalls) * (kCalls - 1) / 2;

struct Receiver
{
    MonoBehaviour* behaviour = nullptr;
    NetworkView* view = nullptr;
    std::vector<BitStream> bodies;
    size_t argumentsStart = 0;
    MonoMethod* plain = nullptr;
};

Receiver& TheReceiver()
{
    static Receiver receiver;
    return receiver;
}

bool Prepare()
{
    RegisterRPCScriptBindings();
    Receiver& receiver = TheReceiver();
    receiver.behaviour = ScriptBench::MakeScriptedGameObject(ScriptBench::MakeScript("RpcReceiver"));
    receiver.view =
        static_cast<NetworkView*>(ProduceObject(NetworkView::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    receiver.view->Reset();
    receiver.view->SetStateSynchronization(NetworkView::kSyncOff);
    receiver.view->SetViewID(NetworkViewID::SceneID(2, 0));
    receiver.behaviour->GetGameObject().AddComponentInternal(receiver.view);
    receiver.view->AwakeAfterLoad(kAwakeCreatedByCode);
    for (int i = 0; i < kCalls; ++i) {
        BitStream& body = receiver.bodies.emplace_back();
        NetworkViewID::SceneID(2, 0).Write(body);
        const uint8_t mode = kRPCOthers;
        body.WriteBits(&mode, 3);
        receiver.argumentsStart = body.GetNumberOfBitsUsed();
        StatePacker packer(body, false);
        std::string place = "courtyard";
        int32_t count = i;
        packer.Serialize(place);
        packer.Serialize(count);
    }
    receiver.plain = receiver.behaviour->FindMethod("PlainGreet").method;
    return receiver.plain != nullptr && receiver.behaviour->FindMethod("Greet");
}

void Check(benchmark::State& state)
{
    ManagedCall calls(GetScriptingMethod(ScriptBench::kScriptAssembly, "Bench", "RpcReceiver", "TakeCalls"));
    ManagedCall sum(GetScriptingMethod(ScriptBench::kScriptAssembly, "Bench", "RpcReceiver", "TakeSum"));
    MonoObject* summed = sum.Invoke(nullptr);
    int64_t total = -1;
    if (summed != nullptr)
        std::memcpy(&total, Mono().mono_object_unbox(summed), sizeof(total));
    CheckEqual(state, calls.InvokeInt(nullptr), int(state.iterations()) * kCalls, "every call ran once");
    CheckEqual(state, total, int64_t(state.iterations()) * kSumPerPass, "the ints arrived");
}

void BM_Engine(benchmark::State& state)
{
    Receiver& receiver = TheReceiver();
    GameObject& gameObject = receiver.behaviour->GetGameObject();
    const NetworkViewID viewID = receiver.view->GetViewID();
    for (auto _ : state)
        for (BitStream& body : receiver.bodies) {
            body.SetReadOffset(receiver.argumentsStart);
            InvokeRPCOnScripts(gameObject, "Greet", body, SystemAddress(), 1234, viewID, *receiver.view);
        }
    Check(state);
}

void BM_Plain(benchmark::State& state)
{
    Receiver& receiver = TheReceiver();
    MonoObject* instance = receiver.behaviour->GetInstance();
    const NetworkViewID viewID = receiver.view->GetViewID();
    char text[StatePacker::kMaxStringLength];
    for (auto _ : state)
        for (BitStream& body : receiver.bodies) {
            body.SetReadOffset(receiver.argumentsStart);
            if (!StringCompressor::Instance().DecodeString(text, StatePacker::kMaxStringLength, &body, 0))
                continue;
            MonoString* place = ScriptingStringFromUTF8(text);
            int32_t count = 0;
            if (!body.Read(count))
                continue;
            RPCMessageInfo info{1234 / 1000.0, -1, viewID};
            void* arguments[] = {place, &count, &info};
            MonoObject* exception = nullptr;
            Mono().mono_runtime_invoke(receiver.plain, instance, arguments, &exception);
        }
    Check(state);
}

BENCHMARK(BM_Engine)->Name("RpcInvoke/Engine")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain)->Name("RpcInvoke/Plain")->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    ScriptBench::ExtraScriptClasses() = &RegisterNetworkClassCallbacks;
    return ScriptBench::RunScriptBenchmarks(
        argc, argv,
        [](const TimingReporter& reporter) {
            std::printf("\nengine / plain = %.2f (target at most 1.3)\n",
                        reporter.Ratio("RpcInvoke/Engine", "RpcInvoke/Plain"));
        },
        &Prepare);
}
