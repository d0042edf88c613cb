// A server passing 10,000 calls of mode 1 (64 bytes of arguments) from one client to 8 others on the in-process
// network, against a plain loop making the same peer RPC call per target: the sends routing must make. Both sides
// run in batches the loop-back queues hold, take the clients' acknowledgements on the server and count the calls
// the 8 clients run (80,000 a pass, checked); the routing side's calls are sent untimed. Prints the ratio
// (routing / plain, target at most 1.3) with the load average.
#include "ObjectModelBenchScope.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/Tests/Support/RoutedCalls.h"
#include "bench/BenchTimings.h"

#include <cstdio>
#include <vector>

namespace {
constexpr int kCalls = 10000;
constexpr int kReceivers = 8;
// Calls in flight at once: with the acknowledgements they stay within a loop-back queue.
constexpr int kBatch = 250;

struct Game
{
    NetworkManager* server = nullptr;
    NetworkManager* sender = nullptr;
    std::vector<NetworkManager*> receivers;
    size_t arrivals = 0;
    size_t senderArrivals = 0;
};

BitStream Call()
{
    BitStream call;
    NetworkViewID::AllocatedID(7).Write(call);
    const uint8_t mode = kRPCOthers;
    call.WriteBits(&mode, 3);
    for (uint8_t i = 0; call.GetNumberOfBytesUsed() < 64; ++i)
        call.Write(i);
    return call;
}

// The server, the sending client and the receivers, joined; "Move" routes on the server and counts elsewhere.
Game& JoinedGame()
{
    static Game game;
    if (game.server != nullptr)
        return game;
    game.server = MakeNetworkManager();
    game.server->RegisterRPC("Move", [](RPCParameters* call) {
        ArrivingCall arriving;
        if (arriving.Read(*call))
            arriving.Forward(*game.server, *call);
    });
    game.server->InitializeServer(kReceivers + 2, 0, false);
    for (int i = 0; i <= kReceivers; ++i) {
        NetworkManager* client = MakeNetworkManager();
        size_t* count = i == 0 ? &game.senderArrivals : &game.arrivals;
        client->RegisterRPC("Move", [count](RPCParameters*) { ++*count; });
        client->ConnectToAddress("127.0.0.1", game.server->GetPeer().GetInternalID().port, 0, "");
        for (int frame = 0; frame < 50 && client->GetPeerType() != NetworkManager::kClient; ++frame) {
            game.server->Update();
            client->Update();
        }
        (i == 0 ? game.sender : game.receivers.emplace_back()) = client;
    }
    return game;
}

void TakeArrivals(Game& game)
{
    for (NetworkManager* receiver : game.receivers)
        receiver->Update();
}

void Check(benchmark::State& state, Game& game, size_t before)
{
    const size_t expected = static_cast<size_t>(state.iterations()) * kCalls * kReceivers;
    CheckEqual(state, game.arrivals - before, expected, "every receiver ran every call once");
    CheckEqual(state, game.senderArrivals, size_t(0), "the sender got none of its own calls");
    CheckEqual(state, game.server->GetRPCBuffer().size(), size_t(0), "nothing was buffered");
}

void BM_Routing(benchmark::State& state)
{
    Game& game = JoinedGame();
    const BitStream call = Call();
    const size_t before = game.arrivals;
    for (auto _ : state)
        for (int sent = 0; sent < kCalls; sent += kBatch) {
            state.PauseTiming();
            for (int i = 0; i < kBatch; ++i)
                game.sender->BroadcastRPC("Move", kRPCOthers, &call, NetworkViewID::AllocatedID(7), 0);
            game.sender->Update();
            state.ResumeTiming();
            game.server->Update();
            TakeArrivals(game);
            // The receivers' acknowledgements, as the plain side takes them.
            game.server->Update();
        }
    Check(state, game, before);
}

void BM_Plain(benchmark::State& state)
{
    Game& game = JoinedGame();
    const BitStream call = Call();
    std::vector<SystemAddress> targets;
    for (const ConnectedPlayer& player : game.server->GetPlayerList())
        if (player.address != game.sender->GetPeer().GetInternalID())
            targets.push_back(player.address);
    const size_t before = game.arrivals;
    RakPeerInterface& peer = game.server->GetPeer();
    for (auto _ : state)
        for (int sent = 0; sent < kCalls; sent += kBatch) {
            for (int i = 0; i < kBatch; ++i) {
                const uint64_t now = RakNet::GetTime();
                for (const SystemAddress& target : targets)
                    peer.RPC("Move", &call, HIGH_PRIORITY, RELIABLE_ORDERED, 0, target, false, &now);
            }
            TakeArrivals(game);
            game.server->Update();
        }
    Check(state, game, before);
}

BENCHMARK(BM_Routing)->Name("RpcRouting/Routing")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain)->Name("RpcRouting/Plain")->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    RakNetworkFactory::SetPeerBackEnd(PeerBackEnd::kInProcess);
    ObjectModelBenchScope scope(RegisterNetworkClassCallbacks);
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nrouting / plain = %.2f (target at most 1.3)\n",
                    reporter.Ratio("RpcRouting/Routing", "RpcRouting/Plain"));
    });
}
