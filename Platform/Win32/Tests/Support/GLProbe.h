#pragma once

#include "Platform/Win32/WGL.h"

#include <string>

// Small GL calls on the current context, for tests that check what a context is and what it shares.
namespace GLProbe {
inline std::string String(unsigned name)
{
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(GetGLProcAddress("glGetString"));
    const unsigned char* text = getString ? getString(name) : nullptr;
    return text ? reinterpret_cast<const char*>(text) : "";
}

inline std::string Version()
{
    return String(0x1F02);
}

inline std::string Renderer()
{
    return String(0x1F01);
}

// A new array buffer, bound once so that it exists.
inline unsigned MakeBuffer()
{
    using GenBuffers = void (*)(int, unsigned*);
    using BindBuffer = void (*)(unsigned, unsigned);
    unsigned buffer = 0;
    reinterpret_cast<GenBuffers>(GetGLProcAddress("glGenBuffers"))(1, &buffer);
    reinterpret_cast<BindBuffer>(GetGLProcAddress("glBindBuffer"))(0x8892, buffer);
    return buffer;
}

inline bool IsBuffer(unsigned buffer)
{
    using IsBufferFunction = unsigned char (*)(unsigned);
    return reinterpret_cast<IsBufferFunction>(GetGLProcAddress("glIsBuffer"))(buffer) != 0;
}
} // namespace GLProbe
