#include "Runtime/Network/NetworkPing.h"

#include "Platform/Icmp/Icmp.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <arpa/inet.h>
#include <cstring>
#include <vector>

int PingState::GetTime()
{
    MutexLock lock(m_Lock);
    return m_Time;
}

bool PingState::GetIsDone()
{
    MutexLock lock(m_Lock);
    return m_IsDone;
}

std::string PingState::GetAddress()
{
    MutexLock lock(m_Lock);
    return m_Address;
}

void PingState::SetTime(int time)
{
    MutexLock lock(m_Lock);
    m_Time = time;
}

void PingState::SetIsDone(bool done)
{
    MutexLock lock(m_Lock);
    m_IsDone = done;
}

void PingState::Retain()
{
    MutexLock lock(m_Lock);
    m_References.fetch_add(1);
}

void PingState::Release()
{
    if (m_References.fetch_sub(1) == 1)
        delete this;
}

void Ping(PingState* ping)
{
    ping->SetTime(-1);
    ping->SetIsDone(false);
    const std::string address = ping->GetAddress();
    in_addr destination{};
    IcmpHandle handle = INVALID_HANDLE_VALUE_ICMP;
    if (inet_pton(AF_INET, address.c_str(), &destination) == 1)
        handle = IcmpCreateFile();
    if (handle == INVALID_HANDLE_VALUE_ICMP) {
        PrintToLog("Ping: Error creating icmp handle\n");
        ping->Release();
        return;
    }
    std::vector<uint8_t> request(PingState::kRequestSize, 'X');
    // One reply record, the echoed data and the 8 bytes the call asks for beyond them.
    std::vector<uint8_t> reply(sizeof(ICMP_ECHO_REPLY) + PingState::kRequestSize + 8);
    const uint32_t replies = IcmpSendEcho(handle, destination.s_addr, request.data(), PingState::kRequestSize, nullptr,
                                          reply.data(), static_cast<uint32_t>(reply.size()), PingState::kTimeoutMs);
    if (replies > 0) {
        ICMP_ECHO_REPLY echo;
        std::memcpy(&echo, reply.data(), sizeof(echo));
        ping->SetIsDone(true);
        ping->SetTime(static_cast<int>(echo.RoundTripTime));
    } else
        PrintToLog("Ping: Error performing ICMP transmission. Possibly because of a timeout\n");
    IcmpCloseHandle(handle);
    ping->Release();
}

void* PingThreadEntry(void* ping)
{
    Ping(static_cast<PingState*>(ping));
    return nullptr;
}
