#pragma once

// A fresh folder standing for "/sys" while it lives, for the kernel's card and driver records, and the video
// memory figure with its source as the display layer gives it.
#include "Platform/Win32/Display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class CardRecords
{
public:
    CardRecords()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orbel-sysfs-XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
        SetDisplaySysfsRoot(m_Root.c_str());
        ResetDisplayVideoMemory();
    }
    ~CardRecords()
    {
        SetDisplaySysfsRoot("");
        std::filesystem::remove_all(m_Root);
    }
    CardRecords(const CardRecords&) = delete;
    CardRecords& operator=(const CardRecords&) = delete;

    const std::filesystem::path& Root() const { return m_Root; }
    void Write(const std::string& relative, const std::string& text) const
    {
        std::filesystem::create_directories((m_Root / relative).parent_path());
        std::ofstream(m_Root / relative) << text;
    }
    // The primary monitor's figure in megabytes and its source ("" when none is named).
    static std::string Source(float& megabytes)
    {
        const char* source = nullptr;
        megabytes = GetVideoMemoryMB(GetPrimaryMonitor(), &source);
        return source ? source : "";
    }

private:
    std::filesystem::path m_Root;
};
