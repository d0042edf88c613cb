#pragma once

#include "Runtime/Foundation/Threads/Mutex.h"

#include <atomic>
#include <cstdint>
#include <string>

// The native side of one script Ping: round-trip time (-1 until a reply), done flag and address under a lock,
// and a reference count shared by the script and the ping thread; the last release destroys it.
class PingState
{
public:
    explicit PingState(const std::string& address) : m_Address(address) {}
    PingState(const PingState&) = delete;
    PingState& operator=(const PingState&) = delete;

    int GetTime();
    bool GetIsDone();
    std::string GetAddress();
    void SetTime(int time);
    void SetIsDone(bool done);

    void Retain();
    void Release();
    int GetReferenceCount() const { return m_References.load(); }

    // The request data of every echo: 56 bytes of 'X'; one second to answer.
    static constexpr uint16_t kRequestSize = 56;
    static constexpr uint32_t kTimeoutMs = 1000;

private:
    ~PingState() = default;

    int m_Time = -1;
    bool m_IsDone = false;
    std::string m_Address;
    std::atomic<int> m_References{1};
    Mutex m_Lock;
};

// The ping thread's routine: one echo to the ping's address; releases the thread's reference at the end.
void Ping(PingState* ping);
// Thread entry for the routine above.
void* PingThreadEntry(void* ping);
