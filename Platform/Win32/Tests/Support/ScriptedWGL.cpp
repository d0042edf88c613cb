#include "Platform/Win32/Tests/Support/ScriptedWGL.h"

ScriptedWGLBackend::ScriptedWGLBackend()
{
    SetWGLBackend(this);
}

ScriptedWGLBackend::~ScriptedWGLBackend()
{
    SetWGLBackend(nullptr);
}

std::vector<ScriptedWGLBackend::ContextAttempt> ScriptedWGLBackend::AttributeAttempts() const
{
    std::vector<ContextAttempt> result;
    for (const ContextAttempt& attempt : attempts)
        if (!attempt.request.classic)
            result.push_back(attempt);
    return result;
}

int ScriptedWGLBackend::GetPixelFormatCount()
{
    return static_cast<int>(formats.size());
}

WGLPixelFormat ScriptedWGLBackend::GetPixelFormatInfo(int format)
{
    return format >= 1 && format <= GetPixelFormatCount() ? formats[static_cast<size_t>(format - 1)] : WGLPixelFormat();
}

bool ScriptedWGLBackend::SetWindowPixelFormat(WindowHandle, int format)
{
    pixelFormatsSet.push_back(format);
    return !failSetPixelFormat;
}

void ScriptedWGLBackend::ForgetWindow(WindowHandle)
{
}

void* ScriptedWGLBackend::CreateContext(WindowHandle, void* share, WindowHandle, const WGLContextRequest& request)
{
    ContextAttempt attempt;
    attempt.request = request;
    attempt.shared = share != nullptr;
    attempt.succeeded = request.classic ? !failClassicContext : (!acceptContext || acceptContext(request));
    attempts.push_back(attempt);
    if (!attempt.succeeded)
        return nullptr;
    ++liveContexts;
    m_NextContext += 0x10;
    return reinterpret_cast<void*>(m_NextContext);
}

void ScriptedWGLBackend::DeleteContext(void* native)
{
    if (native)
        --liveContexts;
}

bool ScriptedWGLBackend::MakeCurrent(WindowHandle, void* native)
{
    return !native || !failMakeCurrent;
}

bool ScriptedWGLBackend::ShareLists(void*, WindowHandle, void*&, WindowHandle, const WGLContextRequest&)
{
    ++shares;
    return !failShareLists;
}

bool ScriptedWGLBackend::SwapBuffers(WindowHandle)
{
    ++swaps;
    return true;
}

bool ScriptedWGLBackend::SetSwapInterval(int interval)
{
    swapIntervals.push_back(interval);
    return true;
}

const char* ScriptedWGLBackend::GetExtensionsString()
{
    return extensions.c_str();
}

bool ScriptedWGLBackend::HasEntryPoint(const char* name)
{
    return missingEntryPoints.count(name) == 0;
}

void* ScriptedWGLBackend::GetGLProcAddress(const char*)
{
    return nullptr;
}
