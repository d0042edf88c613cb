#pragma once

#include "Runtime/Foundation/Logging/Assert.h"

#include <mutex>
#include <string>
#include <vector>

// Collects the checks that fail while it lives (from any thread) instead of reporting them.
class AssertCapture
{
public:
    AssertCapture() { m_Previous = SetAssertHandler(&AssertCapture::Record); }
    ~AssertCapture()
    {
        SetAssertHandler(m_Previous);
        std::lock_guard<std::mutex> lock(Mutex());
        Failures().clear();
    }
    AssertCapture(const AssertCapture&) = delete;
    AssertCapture& operator=(const AssertCapture&) = delete;

    // The condition texts of the failed checks so far.
    std::vector<std::string> Conditions() const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return Failures();
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string>& Failures()
    {
        static std::vector<std::string> failures;
        return failures;
    }
    static void Record(const char* condition, const char*, const char*, int)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Failures().emplace_back(condition);
    }

    AssertHandler m_Previous;
};
