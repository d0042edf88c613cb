#pragma once

#include "Runtime/Foundation/Logging/CommandLine.h"

#include <vector>

// The program's arguments for a test: "player" followed by the options. The command line keeps pointers into
// the list, so the object outlives the options' use.
class TestCommandLine
{
public:
    TestCommandLine() = default;
    TestCommandLine(const TestCommandLine&) = delete;
    TestCommandLine& operator=(const TestCommandLine&) = delete;
    // The list goes with the object: a later reader must not find its pointers.
    ~TestCommandLine()
    {
        if (!m_Arguments.empty())
            SetupCommandLine(0, nullptr);
    }

    void Use(const std::vector<const char*>& options)
    {
        m_Arguments = {"player"};
        m_Arguments.insert(m_Arguments.end(), options.begin(), options.end());
        SetupCommandLine(static_cast<int>(m_Arguments.size()), m_Arguments.data());
    }

private:
    std::vector<const char*> m_Arguments;
};
