#pragma once

// Programs a test starts and watches while they run: a shell command in the background, or one whose controlling
// terminal is a pseudo-terminal the test types into (as a person at a terminal would, Ctrl+C included).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// A shell command (sh -c) running in the background; whatever is left of it is killed when the object goes.
class ChildProcess
{
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Kill(); }

    bool Start(const std::string& command)
    {
        m_Pid = fork();
        if (m_Pid == 0) {
            // Its own process group, so that the end of the test can take every process it started.
            setpgid(0, 0);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return m_Pid > 0;
    }

    bool IsRunning()
    {
        if (m_Pid <= 0 || m_Ended)
            return false;
        int status = 0;
        if (waitpid(m_Pid, &status, WNOHANG) != m_Pid)
            return true;
        Ended(status);
        return false;
    }

    // The exit code (128 + the signal when a signal ended it), or -1 when it still runs after the seconds.
    int Wait(int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (IsRunning() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return m_Ended ? m_ExitCode : -1;
    }

    void Kill()
    {
        if (m_Pid <= 0 || m_Ended)
            return;
        kill(-m_Pid, SIGKILL);
        kill(m_Pid, SIGKILL);
        int status = 0;
        if (waitpid(m_Pid, &status, 0) == m_Pid)
            Ended(status);
    }

protected:
    void Ended(int status)
    {
        m_Ended = true;
        m_ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    }

    pid_t m_Pid = -1;
    bool m_Ended = false;
    int m_ExitCode = -1;
};

// A shell command whose controlling terminal is a fresh pseudo-terminal: it runs in a session of its own and is
// the terminal's foreground process group, so the terminal's Ctrl+C (typed as "\x03") reaches it and whatever it
// runs in the foreground group. Everything it prints is collected while the test waits.
class TerminalSession : public ChildProcess
{
public:
    ~TerminalSession()
    {
        Kill();
        if (m_Terminal >= 0)
            close(m_Terminal);
    }

    bool Start(const std::string& command)
    {
        m_Pid = forkpty(&m_Terminal, nullptr, nullptr, nullptr);
        if (m_Pid == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return m_Pid > 0;
    }

    // Reads what the terminal shows until it holds the text (true) or the seconds have passed.
    bool WaitFor(const std::string& text, int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (m_Output.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline || !ReadFor(100))
                return m_Output.find(text) != std::string::npos;
        }
        return true;
    }

    // Reads for the milliseconds (the program must not block on a full terminal meanwhile).
    void Drain(int milliseconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < deadline && ReadFor(20)) {
        }
    }

    void Type(const char* text) { ASSERT_EQ(write(m_Terminal, text, std::strlen(text)), ssize_t(std::strlen(text))); }

    // Reads until the terminal closes, then waits for the command's end (at most the seconds); the exit code as
    // ChildProcess::Wait gives it.
    int Finish(int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline && ReadFor(100)) {
        }
        return Wait(static_cast<int>(std::max<long>(
            1, std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now()).count())));
    }

    const std::string& Output() const { return m_Output; }

private:
    // False once the terminal has closed (every process that held it ended).
    bool ReadFor(int milliseconds)
    {
        pollfd ready{m_Terminal, POLLIN, 0};
        const int count = poll(&ready, 1, milliseconds);
        if (count <= 0)
            return count == 0 || errno == EINTR;
        char buffer[4096];
        const ssize_t got = read(m_Terminal, buffer, sizeof(buffer));
        if (got <= 0)
            return false;
        m_Output.append(buffer, static_cast<size_t>(got));
        return true;
    }

    int m_Terminal = -1;
    std::string m_Output;
};
