#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// SDL2's disk driver as the capture device: a raw file of 16-bit samples it reads as fast as it can (no delay),
// removed again when this goes. Set before SDL2's audio starts.
class DiskCaptureFile
{
public:
    explicit DiskCaptureFile(const std::vector<int16_t>& samples)
    {
        char path[] = "/tmp/orbel-capture-XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0)
            return;
        const ssize_t bytes = ssize_t(samples.size() * sizeof(int16_t));
        const bool written = write(fd, samples.data(), size_t(bytes)) == bytes;
        close(fd);
        m_Path = path;
        if (!written)
            return;
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILEIN", path, 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
        m_Ready = true;
    }
    ~DiskCaptureFile()
    {
        if (!m_Path.empty())
            std::remove(m_Path.c_str());
    }
    DiskCaptureFile(const DiskCaptureFile&) = delete;
    DiskCaptureFile& operator=(const DiskCaptureFile&) = delete;

    bool Ready() const { return m_Ready; }

private:
    std::string m_Path;
    bool m_Ready = false;
};
