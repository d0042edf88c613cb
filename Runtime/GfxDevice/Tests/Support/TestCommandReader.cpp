#include "Runtime/GfxDevice/Tests/Support/TestCommandReader.h"

#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

TestCommandReader::TestCommandReader(GfxDeviceClient& client, bool keepCommands)
    : m_Client(client), m_KeepCommands(keepCommands)
{
    m_Thread = std::thread([this] { Run(); });
}

TestCommandReader::~TestCommandReader()
{
    if (m_Thread.joinable())
        m_Thread.join();
}

std::vector<TestCommandReader::Command> TestCommandReader::TakeCommands()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    std::vector<Command> commands;
    commands.swap(m_Commands);
    return commands;
}

size_t TestCommandReader::Count()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Count;
}

bool TestCommandReader::Followed()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Followed;
}

void TestCommandReader::Run()
{
    GfxCommandReader reader(m_Client.GetCommandStream());
    for (;;) {
        GfxDecodedCommand command;
        if (!DecodeGfxCommand(reader, command)) {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Followed = false;
            return;
        }
        m_Decoded.fetch_add(1, std::memory_order_release);
        if (m_KeepCommands) {
            std::lock_guard<std::mutex> lock(m_Lock);
            const uint32_t headerBytes = command.info->headerBytes;
            m_Commands.push_back(Command{command.id, command.payloadBytes,
                                         std::vector<uint8_t>(command.header, command.header + headerBytes)});
            ++m_Count;
        }
        Replay(command);
        if (command.id == kGfxCmdQuitWorker)
            return;
    }
}

void TestCommandReader::Replay(const GfxDecodedCommand& command)
{
    GfxDeviceWorker& worker = m_Client.GetWorker();
    StreamRingBuffer& stream = m_Client.GetCommandStream();
    const auto pointerAt = [&](int field) {
        return ReadGfxPointerAt(command.header, GfxCommandFieldOffset(command.id, field));
    };
    switch (command.id) {
    case kGfxCmdInsertCPUFence:
        stream.ReleaseRead();
        worker.SignalFencePassed();
        return;
    case kGfxCmdPresentFrame:
        if (ReadGfxWordAt(command.header, 0) & 1u)
            worker.SignalPresentDone();
        break;
    case kGfxCmdDeleteBuffer:
        GfxDeviceClient::FreeBufferRecord(static_cast<GfxBuffer*>(pointerAt(0)));
        break;
    case kGfxCmdFreeRenderSurface:
        GfxDeviceClient::FreeSurfaceRecord(static_cast<RenderSurface*>(pointerAt(0)));
        break;
    case kGfxCmdDeleteGpuSkinningInfo:
        GfxDeviceClient::FreeSkinningRecord(static_cast<GpuSkinningInfo*>(pointerAt(0)));
        break;
    case kGfxCmdDestroyComputeProgram:
        GfxDeviceClient::FreeComputeProgramHandle(pointerAt(0));
        break;
    case kGfxCmdDestroyComputeConstantBuffers:
        for (uint32_t index = 0; index < ReadGfxWordAt(command.header, 0); ++index)
            GfxDeviceClient::FreeComputeConstantBufferHandle(
                ReadGfxPointerAt(command.pointers, index * uint32_t(kGfxPointerFieldBytes)));
        break;
    default:
        break;
    }
    if (command.info->Releases())
        stream.ReleaseRead();
    if (command.info->Waits())
        worker.SignalReply();
}

std::vector<TestCommandReader::Command> DrainCommands(GfxDeviceClient& client, TestCommandReader& reader)
{
    client.FinishRendering();
    std::vector<TestCommandReader::Command> commands = reader.TakeCommands();
    if (!commands.empty() && commands.back().id == kGfxCmdFinishRendering)
        commands.pop_back();
    return commands;
}
