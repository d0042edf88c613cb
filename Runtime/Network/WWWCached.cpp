#include "Runtime/Network/WWWCached.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"

namespace {
constexpr const char* kCachedDataError = "WWWCached data can only be accessed using the assetBundle property!";
}

WWWCached::WWWCached(const char* url, const Hash128& cacheVersion, uint32_t crc)
    : WWW(false, cacheVersion, crc), m_Url(url ? url : "")
{
    PrintToLog("starting www download: %s\n", m_Url.c_str());
    m_Inner = WWW::Create(m_Url.c_str(), nullptr, -1, WWWHeaders(), false, cacheVersion, crc);
    m_Inner->SetThreadPriority(GetThreadPriority());
}

WWWCached::~WWWCached()
{
    if (m_Inner)
        m_Inner->Release();
}

const uint8_t* WWWCached::GetData()
{
    ORBEL_ERROR(kCachedDataError);
    return nullptr;
}

const uint8_t* WWWCached::GetPartialData() const
{
    ORBEL_ERROR(kCachedDataError);
    return nullptr;
}

uint32_t WWWCached::GetSize()
{
    ORBEL_ERROR(kCachedDataError);
    return 0;
}

uint32_t WWWCached::GetPartialSize() const
{
    ORBEL_ERROR(kCachedDataError);
    return 0;
}

double WWWCached::GetETA() const
{
    return IsDoneLocally() || !m_Inner ? 0.0 : m_Inner->GetETA();
}

void WWWCached::Cancel()
{
    if (m_Inner)
        m_Inner->Cancel();
}

float WWWCached::GetProgress() const
{
    return m_Inner ? m_Inner->GetProgress() : 1.0f;
}

std::string WWWCached::GetError() const
{
    std::string error = WWW::GetError();
    if (error.empty() && m_Inner)
        error = m_Inner->GetError();
    return error;
}

bool WWWCached::HasDownloadedOK() const
{
    if (ReportDownloadError())
        return false;
    return m_Inner ? m_Inner->HasDownloadedOK() : true;
}

void WWWCached::BlockUntilDone()
{
    if (m_Inner)
        m_Inner->BlockUntilDone();
}

void WWWCached::SetThreadPriority(int priority)
{
    if (m_Inner)
        m_Inner->SetThreadPriority(priority);
}

bool WWWCached::IsDoneLocally() const
{
    return !m_Inner || m_Inner->IsDone();
}
