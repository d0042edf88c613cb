// A server sending the state of 1,000 reliable delta-compressed Transform views, every one changed, to 4 players on
// the in-process network (one send tick), against a plain loop over the same transforms: the state packer driven
// directly against each view's own reference with the same message head, then one peer Send per player of those
// bytes. Both sides move every transform by the same step untimed, take the players' arrivals and the server's
// acknowledgements, and count the bytes delivered (checked equal to 1,000 x 4 messages of the size one delta packs
// to). Prints the ratio (views / plain, target at most 1.3) with the load average.
//
// Figures on the shared 15-core machine at load average 26 to 36 (single rounds swing by a third either way at that
// load): views / plain 1.13 as the median of 15 interleaved rounds (10.7 ms against 9.1 ms CPU a tick); runs of five
// rounds gave 1.18, 1.21, 1.03, 1.29, 0.70, 1.30. The views' own work is a few per cent of a tick in a profile; the
// peer's sends and the arrivals are the rest, on both sides.
#include "ObjectModelBenchScope.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Network/Tests/Support/RoutedCalls.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "bench/BenchTimings.h"

#include <cstdio>
#include <vector>

namespace {
constexpr int kViews = 1000;
constexpr int kPlayers = 4;

struct Game
{
    NetworkManager* server = nullptr;
    std::vector<NetworkManager*> players;
    std::vector<Transform*> transforms;
    // The plain side's reference per view, as the views keep theirs.
    std::vector<std::vector<uint8_t>> references;
    std::vector<NetworkViewID> ids;
    float step = 0.0f;
};

// Takes what reached the players (their bytes counted) and then the server's acknowledgements.
size_t TakeArrivals(Game& game)
{
    size_t bytes = 0;
    for (NetworkManager* player : game.players)
        while (Packet* packet = player->GetPeer().Receive()) {
            bytes += packet->length;
            player->GetPeer().DeallocatePacket(packet);
        }
    while (Packet* packet = game.server->GetPeer().Receive())
        game.server->GetPeer().DeallocatePacket(packet);
    return bytes;
}

void Move(Game& game)
{
    game.step += 1.0f;
    for (Transform* transform : game.transforms)
        transform->SetLocalPosition(Vector3f(game.step, 0.0f, 0.0f));
}

// One view's delta against its reference, with the message head the views write.
void PackPlain(BitStream& stream, const NetworkViewID& id, const Transform& transform, std::vector<uint8_t>& reference,
               double time)
{
    stream.Reset();
    stream.Write(static_cast<uint8_t>(ID_TIMESTAMP));
    stream.Write(static_cast<uint64_t>(time * 1000.0));
    stream.Write(static_cast<uint8_t>(NET_STATE_CHANGE));
    id.Write(stream);
    std::vector<uint8_t> output;
    {
        StatePacker packer(stream, false, &output, reference.data(), reference.size());
        Vector3f position = transform.GetLocalPosition();
        Quaternionf rotation = transform.GetLocalRotation();
        Vector3f scale = transform.GetLocalScale();
        packer.Serialize(position, 0.00001f);
        packer.Serialize(rotation, 0.0001f);
        packer.Serialize(scale, 0.00001f);
    }
    reference.swap(output);
}

Game& JoinedGame()
{
    static Game game;
    if (game.server != nullptr)
        return game;
    game.server = MakeNetworkManager();
    // Sends only when a benchmark asks.
    game.server->SetSendRate(0.0f);
    game.server->InitializeServer(kPlayers, 0, false);
    for (int i = 0; i < kPlayers; ++i) {
        NetworkManager* player = MakeNetworkManager();
        player->ConnectToAddress("127.0.0.1", game.server->GetPeer().GetInternalID().port, 0, "");
        for (int frame = 0; frame < 50 && player->GetPeerType() != NetworkManager::kClient; ++frame) {
            game.server->Update();
            player->Update();
        }
        game.players.push_back(player);
    }
    ManagerContext::Get().SetManager(ManagerContext::kNetworkManager, game.server);
    for (int i = 1; i <= kViews; ++i) {
        game.ids.push_back(NetworkViewID::SceneID(static_cast<uint32_t>(i), 0));
        game.transforms.push_back(MakeViewedTransform(game.ids.back(), NetworkView::kReliableDeltaCompressed));
    }
    // The initial states, and the plain side's references from the same values.
    game.server->SendStateUpdates();
    TakeArrivals(game);
    BitStream scratch;
    game.references.resize(kViews);
    for (int i = 0; i < kViews; ++i)
        PackPlain(scratch, game.ids[static_cast<size_t>(i)], *game.transforms[static_cast<size_t>(i)],
                  game.references[static_cast<size_t>(i)], 0.0);
    return game;
}

// What one tick delivers: every view's delta to every player.
size_t ExpectedBytesPerTick(const Game& game)
{
    BitStream stream;
    std::vector<uint8_t> reference = game.references[0];
    Transform& transform = *game.transforms[0];
    const Vector3f kept = transform.GetLocalPosition();
    transform.SetLocalPosition(kept + Vector3f(1.0f, 0.0f, 0.0f));
    PackPlain(stream, game.ids[0], transform, reference, 0.0);
    transform.SetLocalPosition(kept);
    return stream.GetNumberOfBytesUsed() * static_cast<size_t>(kViews * kPlayers);
}

void BM_Views(benchmark::State& state)
{
    Game& game = JoinedGame();
    const size_t expected = ExpectedBytesPerTick(game);
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Move(game);
        state.ResumeTiming();
        game.server->SendStateUpdates();
        bytes += TakeArrivals(game);
    }
    CheckEqual(state, bytes, expected * static_cast<size_t>(state.iterations()), "every player got every delta");
    // The plain side packs against the states the views sent last.
    BitStream scratch;
    for (int i = 0; i < kViews; ++i)
        PackPlain(scratch, game.ids[static_cast<size_t>(i)], *game.transforms[static_cast<size_t>(i)],
                  game.references[static_cast<size_t>(i)], 0.0);
}

void BM_Plain(benchmark::State& state)
{
    Game& game = JoinedGame();
    const size_t expected = ExpectedBytesPerTick(game);
    std::vector<SystemAddress> targets;
    for (const ConnectedPlayer& player : game.server->GetPlayerList())
        targets.push_back(player.address);
    RakPeerInterface& peer = game.server->GetPeer();
    BitStream stream;
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Move(game);
        state.ResumeTiming();
        const double time = game.server->GetTime();
        for (int i = 0; i < kViews; ++i) {
            PackPlain(stream, game.ids[static_cast<size_t>(i)], *game.transforms[static_cast<size_t>(i)],
                      game.references[static_cast<size_t>(i)], time);
            for (const SystemAddress& target : targets)
                peer.Send(&stream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, target, false);
        }
        bytes += TakeArrivals(game);
    }
    CheckEqual(state, targets.size(), static_cast<size_t>(kPlayers), "four players joined");
    CheckEqual(state, bytes, expected * static_cast<size_t>(state.iterations()), "every player got every delta");
    // The views pack against the states this side sent last.
    game.server->SendStateUpdates();
    TakeArrivals(game);
}

BENCHMARK(BM_Views)->Name("StateSync/Views")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain)->Name("StateSync/Plain")->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    RakNetworkFactory::SetPeerBackEnd(PeerBackEnd::kInProcess);
    ObjectModelBenchScope scope(RegisterNetworkClassCallbacks);
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nviews / plain = %.2f (target at most 1.3)\n",
                    reporter.Ratio("StateSync/Views", "StateSync/Plain"));
    });
}
