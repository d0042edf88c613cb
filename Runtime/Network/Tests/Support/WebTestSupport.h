#pragma once

#include "Runtime/Foundation/Threads/MainThreadCallQueue.h"
#include "Runtime/Network/Tests/Support/HttpTestServer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

// Runs the main thread's queued calls until the condition holds or ten seconds passed; the condition's last answer.
inline bool PumpUntil(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        MainThreadCallQueue::Process();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Sets an environment variable for its life and puts the old value back.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const std::string& value) : m_Name(name)
    {
        if (const char* old = std::getenv(name))
            m_Old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (m_Old)
            setenv(m_Name, m_Old->c_str(), 1);
        else
            unsetenv(m_Name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_Name;
    std::optional<std::string> m_Old;
};

// The test server's certificate in a temporary file, as a CA bundle; removed with the object.
class TemporaryCABundle
{
public:
    TemporaryCABundle()
    {
        char pattern[] = "/tmp/orbel-test-ca-XXXXXX";
        const int file = mkstemp(pattern);
        m_Path = pattern;
        const std::string pem = HttpTestServer::GetCertificatePem();
        if (file >= 0) {
            (void)!write(file, pem.data(), pem.size());
            close(file);
        }
    }
    ~TemporaryCABundle() { std::remove(m_Path.c_str()); }
    TemporaryCABundle(const TemporaryCABundle&) = delete;
    TemporaryCABundle& operator=(const TemporaryCABundle&) = delete;

    const std::string& GetPath() const { return m_Path; }

private:
    std::string m_Path;
};
