#pragma once

#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class GfxDeviceClient;

// Plays the replaying side of a threaded GfxDeviceClient in tests, on a thread of its own, with the codec's
// reading side: it reads every command whole, releases the read position where the table says R, confirms
// presents that ask for it, counts fences, frees the proxies that delete commands hand over and signals the
// reply where the table says W. It calls no device. Start it before the client's Start (making the client
// hands the device over and back); the client's destruction (QuitWorker) ends it.
class TestCommandReader
{
public:
    struct Command
    {
        uint32_t id;
        size_t payloadBytes;
        std::vector<uint8_t> header;

        uint32_t Word(uint32_t offset) const { return ReadGfxWordAt(header.data(), offset); }
        void* Pointer(uint32_t offset) const { return ReadGfxPointerAt(header.data(), offset); }
    };

    // Without keeping, the reader records nothing (benchmarks drain with it).
    explicit TestCommandReader(GfxDeviceClient& client, bool keepCommands = true);
    ~TestCommandReader();
    TestCommandReader(const TestCommandReader&) = delete;
    TestCommandReader& operator=(const TestCommandReader&) = delete;

    // Everything read since the last call (waits for nothing: call it after a command that waits).
    std::vector<Command> TakeCommands();
    // The number of commands read and kept so far.
    size_t Count();
    // The number of commands decoded so far, kept or not (a benchmark's evidence that the reader drained its work).
    size_t Decoded() const { return m_Decoded.load(std::memory_order_acquire); }
    // False once the reader met an id it cannot follow.
    bool Followed();

private:
    void Run();
    void Replay(const GfxDecodedCommand& command);

    GfxDeviceClient& m_Client;
    bool m_KeepCommands;
    std::mutex m_Lock;
    std::vector<Command> m_Commands;
    size_t m_Count = 0;
    std::atomic<size_t> m_Decoded{0};
    bool m_Followed = true;
    std::thread m_Thread;
};

// FinishRendering waits for the reply, so everything written before it has been read when it returns; the
// commands read up to it, without it.
std::vector<TestCommandReader::Command> DrainCommands(GfxDeviceClient& client, TestCommandReader& reader);
