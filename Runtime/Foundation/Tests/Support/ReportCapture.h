#pragma once

#include <gtest/gtest.h>

#include <string>

// Collects everything that reports and log lines print while it lives, from standard output and standard
// error, so that tests can check the engine's own message texts.
class ReportCapture
{
public:
    ReportCapture()
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }
    ~ReportCapture() { Finish(); }
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    // Stops capturing (once) and returns the text printed meanwhile.
    const std::string& Finish()
    {
        if (!m_Finished) {
            m_Text = testing::internal::GetCapturedStdout();
            m_Text += testing::internal::GetCapturedStderr();
            m_Finished = true;
        }
        return m_Text;
    }

    bool Contains(const std::string& text) { return Finish().find(text) != std::string::npos; }

private:
    std::string m_Text;
    bool m_Finished = false;
};
