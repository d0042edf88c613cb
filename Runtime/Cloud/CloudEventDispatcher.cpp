#include "Runtime/Cloud/CloudEventDispatcher.h"

#include "Runtime/Cloud/CloudEvent.h"
#include "Runtime/Cloud/CloudJobScheduler.h"
#include "Runtime/Cloud/CloudServiceHandler.h"
#include "Runtime/Cloud/CloudServiceTypes.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Foundation/Hash/Hash128.h"
#include "Runtime/Foundation/Hash/SpookyHash.h"

#include <charconv>
#include <cstring>

namespace {
const char* const kStoredFiles[2] = {"e", "s"};

EngineString Decimal(uint64_t value)
{
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
    return EngineString(digits, static_cast<size_t>(end - digits));
}

// A text as a JSON string, quotes included.
void AppendJsonString(EngineString& out, std::string_view text)
{
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char character : text) {
        const unsigned char byte = static_cast<unsigned char>(character);
        if (character == '"' || character == '\\') {
            out += '\\';
            out += character;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += character;
        }
    }
    out += '"';
}

// "{", the header member when the header is not empty, then the events member opened: "\"events\":[".
void OpenBatch(EngineString& out, const EngineString& header, const CloudServiceConfig& config)
{
    out += '{';
    if (!header.empty()) {
        out += '"';
        out += config.headerKey;
        out += "\":";
        out += header;
        out += ',';
    }
    out += '"';
    out += config.eventsKey;
    out += "\":[";
}

// A wait below one second would never expire (0 means none): a retry waits at least a second.
int32_t AtLeastOneSecond(int32_t seconds)
{
    return seconds < 1 ? 1 : seconds;
}
} // namespace

CloudEventDispatcher::CloudEventDispatcher(CloudRestClient& client) : m_Client(client)
{
    m_Listener.SetNotifyTarget(&OnRequestFinishedThunk, this);
}

bool CloudEventDispatcher::Initialize(const EngineString& archiveFolder, char* buffer, size_t bufferSize,
                                      CloudJobScheduler* scheduler)
{
    if (GetState() != kNotInitialized)
        return false;
    m_ArchiveFolder = archiveFolder;
    m_Buffer = buffer;
    m_BufferSize = bufferSize;
    m_Scheduler = scheduler;
    m_CurrentBlock = nullptr;
    m_StoredBlock.Reset();
    m_StoredBlock.folder = archiveFolder;
    m_LiveBlockName.clear();
    m_Idle.store(true, std::memory_order_release);
    m_SendRequested.store(false, std::memory_order_release);
    m_WaitSeconds.store(0, std::memory_order_release);
    m_Client.SetListener(&m_Listener);
    m_State.store(kStopped, std::memory_order_release);
    return true;
}

bool CloudEventDispatcher::Start(const CloudServiceConfig& config)
{
    const State state = GetState();
    if (state == kNotInitialized)
        return false;
    if (state == kRunning)
        return true;
    if (!IsSendableCloudUrl(config.eventsUrl))
        return false;
    for (const auto& [name, value] : m_Client.RequestHeaders())
        if (!IsSafeCloudHeader(name, value))
            return false;
    m_Config = &config;
    m_Client.SetUrl(config.eventsUrl);
    m_Client.SetRequestHeader("Accept", "*/*");
    m_Client.SetRequestHeader("Content-Type", "application/json");
    m_State.store(kRunning, std::memory_order_release);
    if (IsIdle())
        m_Scheduler->Schedule(&SendLoopJob, this);
    return true;
}

bool CloudEventDispatcher::Pause()
{
    int32_t expected = kRunning;
    return m_State.compare_exchange_strong(expected, kPaused, std::memory_order_acq_rel);
}

bool CloudEventDispatcher::Stop()
{
    const State state = GetState();
    if (state != kRunning && state != kPaused)
        return false;
    m_State.store(kStopped, std::memory_order_release);
    return true;
}

void CloudEventDispatcher::ResetNetworkRetryIndex()
{
    m_RetryIndex = 0;
    if (GetWaitSeconds() == 0)
        return;
    const bool haveIntervals = m_Config && !m_Config->retryIntervalsSeconds.empty();
    m_WaitSeconds.store(haveIntervals ? AtLeastOneSecond(m_Config->retryIntervalsSeconds[0]) : kDefaultRetrySeconds,
                        std::memory_order_release);
}

bool CloudEventDispatcher::IsRunningOrPaused() const
{
    const State state = GetState();
    return state == kRunning || state == kPaused;
}

void CloudEventDispatcher::Update()
{
    const State state = GetState();
    if (state == kRunning) {
        m_Client.Update();
        const int32_t wait = GetWaitSeconds();
        if (wait > 0 && static_cast<int64_t>(GetCloudTimeSinceStartup() - m_WaitStart.load()) >= wait) {
            m_WaitSeconds.store(0, std::memory_order_release);
            SendAttempt();
        }
    }
    // A batch prepared on the worker starts here, so that only the main thread touches the request.
    if ((state == kRunning || state == kPaused) && m_SendRequested.exchange(false, std::memory_order_acq_rel))
        SendAttempt();
}

void CloudEventDispatcher::OnRequestFinishedThunk(void* self)
{
    static_cast<CloudEventDispatcher*>(self)->OnRequestFinished();
}

void CloudEventDispatcher::OnRequestFinished()
{
    if (!IsRunningOrPaused())
        return;
    if (!m_Listener.IsFailed()) {
        m_RetryIndex = 0;
        m_WaitSeconds.store(0, std::memory_order_release);
        m_Scheduler->Schedule(&AfterSendJob, this);
        return;
    }
    const auto& intervals = m_Config->retryIntervalsSeconds;
    if (intervals.size() > size_t(m_RetryIndex) + 1)
        ++m_RetryIndex;
    m_WaitStart.store(GetCloudTimeSinceStartup());
    m_WaitSeconds.store(intervals.empty() ? kDefaultRetrySeconds : AtLeastOneSecond(intervals[m_RetryIndex]),
                        std::memory_order_release);
}

EngineString CloudEventDispatcher::BuildBatchBody(const CloudEventBlock& block, uint32_t count,
                                                  const CloudServiceConfig& config)
{
    if (config.eventsKey.empty())
        return block.events.empty() ? EngineString() : block.events[0]->GetText();
    EngineString body;
    OpenBatch(body, block.sessionHeader, config);
    bool first = true;
    for (uint32_t index = 0; index < count && index < block.events.size(); ++index) {
        const EngineString& text = block.events[index]->GetText();
        if (text.empty())
            continue;
        if (!first)
            body += ',';
        body += text;
        first = false;
    }
    body += "]}";
    return body;
}

EngineString CloudEventDispatcher::BuildDeleteFailedBody(const CloudEventBlock& block,
                                                         const EngineString& archiveFolder, const bool results[2],
                                                         const bool locked[2], const CloudServiceConfig& config)
{
    EngineString body;
    OpenBatch(body, block.sessionHeader, config);
    body += "{\"type\":\"error\",\"name\":\"delete_failed\",\"custom_params\":{\"path\":";
    AppendJsonString(body, archiveFolder);
    body += ",\"folder\":";
    AppendJsonString(body, block.name);
    body += ",\"files\":[";
    for (int file = 0; file < 2; ++file) {
        if (file > 0)
            body += ',';
        body += "{\"name\":\"";
        body += kStoredFiles[file];
        body += "\",\"result\":";
        body += results[file] ? '1' : '0';
        body += ",\"locked\":";
        body += locked[file] ? '1' : '0';
        body += '}';
    }
    body += "]}}]}";
    return body;
}

uint32_t CloudEventDispatcher::SendBatch(CloudEventBlock& block)
{
    const CloudServiceConfig& config = *m_Config;
    uint32_t count = static_cast<uint32_t>(block.events.size());
    if (config.maxEventsPerBatch != 0 && count > config.maxEventsPerBatch)
        count = config.maxEventsPerBatch;
    if (count == 0)
        return 0;
    if (config.eventsKey.empty()) {
        m_Client.SetUrl(config.eventsUrl);
        count = 1;
    }
    m_Body = BuildBatchBody(block, count, config);
    m_BatchEventCount = count;
    SetBatchHeaders();
    ++m_ContinuousRequests;
    if (config.maxContinuousRequests != 0 && config.continuousRequestPauseSeconds != 0 &&
        m_ContinuousRequests > config.maxContinuousRequests) {
        m_ContinuousRequests = 1;
        // The pause counts from now: compared with an old failure time it could end at once.
        m_WaitStart.store(GetCloudTimeSinceStartup());
        m_WaitSeconds.store(AtLeastOneSecond(config.continuousRequestPauseSeconds), std::memory_order_release);
        return count;
    }
    RequestSend();
    return count;
}

void CloudEventDispatcher::SetBatchHeaders()
{
    m_AttemptCount = 0;
    m_Client.SetRequestHeader("event_count", Decimal(m_BatchEventCount));
    m_Client.SetBody(m_Body.data(), m_Body.size());
    uint64_t words[2] = {0, 0};
    SpookyHash128(m_Body.data(), m_Body.size(), &words[0], &words[1]);
    Hash128 hash;
    for (int word = 0; word < 2; ++word)
        for (int byte = 0; byte < 8; ++byte)
            hash.hashData.bytes[word * 8 + byte] = static_cast<uint8_t>(words[word] >> (8 * byte));
    m_Client.SetRequestHeader("data_block_id", Hash128ToString(hash));
    m_Client.SetRequestHeader("expired_session_dropped", Decimal(m_ExpiredBlocks));
    m_ExpiredBlocks = 0;
}

void CloudEventDispatcher::RequestSend()
{
    m_SendRequested.store(true, std::memory_order_release);
}

void CloudEventDispatcher::SendAttempt()
{
    ++m_AttemptCount;
    m_Client.SetRequestHeader("data_retry_count", Decimal(m_AttemptCount));
    m_Client.SetRequestHeader("continuous_request", Decimal(m_ContinuousRequests));
    // A request that cannot even be made fails like one the server refused: it is tried again after the wait.
    if (!m_Client.Send())
        m_Listener.OnFailure();
}

void CloudEventDispatcher::AfterSendJob(void* self)
{
    static_cast<CloudEventDispatcher*>(self)->AfterSend();
}

void CloudEventDispatcher::AfterSend()
{
    CloudEventBlock* block = m_CurrentBlock;
    if (block) {
        const size_t sent = std::min<size_t>(m_BatchEventCount, block->events.size());
        for (size_t index = 0; index < sent; ++index)
            block->events[index]->Release();
        block->events.erase(block->events.begin(), block->events.begin() + static_cast<ptrdiff_t>(sent));
        block->dirty = true;
    }
    if (!IsRunningOrPaused()) {
        if (block) {
            if (block->events.empty())
                DeleteFolder(block->name);
            else
                block->Save();
        }
        DropCurrentBlock(false);
        return;
    }
    if (block) {
        if (SendBatch(*block) != 0)
            return;
        bool results[2] = {true, true};
        bool locked[2] = {false, false};
        if (!DeleteFolder(block->name, results, locked)) {
            WriteBytesToFile("", 0, block->FolderPath() + "/d");
            ReportDeleteFailed(*block, results, locked);
            return;
        }
        DropCurrentBlock(false);
    }
    SendLoop();
}

void CloudEventDispatcher::DropCurrentBlock(bool deleteFolder)
{
    if (CloudEventBlock* block = m_CurrentBlock) {
        if (deleteFolder)
            DeleteFolder(block->name);
        block->Reset();
    }
    m_CurrentBlock = nullptr;
    m_Idle.store(true, std::memory_order_release);
}

void CloudEventDispatcher::OnBlockStarted(CloudEventBlock& block)
{
    m_LiveBlockName = block.name;
}

void CloudEventDispatcher::OnBlockReady(CloudEventBlock& block)
{
    m_LiveBlockName.clear();
    if (IsIdle())
        SendLiveBlock(block);
}

void CloudEventDispatcher::TakeBlock(CloudEventBlock& block)
{
    m_Idle.store(false, std::memory_order_release);
    block.inUse = true;
    block.held = true;
    m_CurrentBlock = &block;
}

bool CloudEventDispatcher::SendLiveBlock(CloudEventBlock& block)
{
    if (!IsRunningOrPaused())
        return false;
    TakeBlock(block);
    if (SendBatch(block) != 0)
        return true;
    DropCurrentBlock(true);
    return false;
}

void CloudEventDispatcher::SendLoopJob(void* self)
{
    static_cast<CloudEventDispatcher*>(self)->SendLoop();
}

void CloudEventDispatcher::SendLoop()
{
    if (m_CurrentBlock)
        return;
    while (IsRunningOrPaused()) {
        CloudEventBlock* block = FindNextArchivedBlock();
        if (!block)
            break;
        TakeBlock(*block);
        if (SendBatch(*block) != 0)
            return;
        DropCurrentBlock(true);
    }
    m_Idle.store(true, std::memory_order_release);
    m_ContinuousRequests = 0;
}

CloudEventBlock* CloudEventDispatcher::FindNextArchivedBlock()
{
    const int64_t now = static_cast<int64_t>(GetCloudCalendarSeconds());
    FileSystem* fileSystem = GetFileSystem();
    if (!fileSystem || m_ArchiveFolder.empty())
        return nullptr;
    const uint32_t expiry = m_Config->archiveExpirySeconds;
    for (int pass = 0; pass < 2; ++pass) {
        FileEntryInfoList entries(kMemCloudService);
        if (!fileSystem->Enumerate(m_ArchiveFolder.c_str(), entries, false,
                                   kFileFilterVisibleFiles | kFileFilterHiddenFiles) ||
            entries.empty())
            return nullptr;
        for (const FileEntryInfo& entry : entries) {
            if (!entry.isDirectory)
                continue;
            const char* slash = std::strrchr(entry.path, '/');
            const EngineString name(slash ? slash + 1 : entry.path);
            if (name.empty() || name == "." || name == "..")
                continue;
            if (name == m_LiveBlockName)
                return nullptr;
            const auto failed = m_FailedDeletions.find(name);
            if (failed != m_FailedDeletions.end()) {
                if (DeleteFolder(name))
                    m_FailedDeletions.erase(failed);
                else
                    ++failed->second;
                m_FailedDeletionCount.store(m_FailedDeletions.size());
                continue;
            }
            const int64_t written = entry.modificationTime.GetSeconds();
            if (expiry == 0 || written == 0 || written > now || now - written <= int64_t(expiry)) {
                m_StoredBlock.Reset();
                if (!IsFileCreated(EngineString(entry.path) + "/d") && m_StoredBlock.Load(name, m_Buffer, m_BufferSize))
                    return &m_StoredBlock;
                m_StoredBlock.Reset();
            } else {
                ++m_ExpiredBlocks;
            }
            if (!DeleteFolder(name)) {
                m_FailedDeletions[name] = 1;
                m_FailedDeletionCount.store(m_FailedDeletions.size());
            }
        }
    }
    return nullptr;
}

bool CloudEventDispatcher::DeleteFolder(const EngineString& name)
{
    bool results[2];
    bool locked[2];
    return DeleteFolder(name, results, locked);
}

bool CloudEventDispatcher::DeleteFolder(const EngineString& name, bool results[2], bool locked[2])
{
    results[0] = results[1] = true;
    locked[0] = locked[1] = false;
    // An unnamed block was never stored: the archive folder itself must never be the target.
    if (name.empty() || m_ArchiveFolder.empty())
        return true;
    const EngineString path = m_ArchiveFolder + "/" + name;
    DeleteFileOrDirectory(path);
    if (IsDirectoryCreated(path))
        DeleteFileOrDirectory(path);
    if (!IsDirectoryCreated(path))
        return true;
    for (int file = 0; file < 2; ++file) {
        const EngineString filePath = path + "/" + kStoredFiles[file];
        if (!IsFileCreated(filePath) || DeleteFileOrDirectory(filePath))
            continue;
        locked[file] = IsFileLocked(filePath);
        File handle;
        if (handle.Open(filePath.c_str(), kFileOpenReadWrite)) {
            const char newline = '\n';
            handle.Write(&newline, 1);
            handle.Close();
        }
        results[file] = DeleteFileOrDirectory(filePath);
    }
    DeleteFileOrDirectory(path);
    return !IsDirectoryCreated(path);
}

void CloudEventDispatcher::ReportDeleteFailed(CloudEventBlock& block, const bool results[2], const bool locked[2])
{
    m_FailedDeletions[block.name] = 1;
    m_FailedDeletionCount.store(m_FailedDeletions.size());
    m_Body = BuildDeleteFailedBody(block, m_ArchiveFolder, results, locked, *m_Config);
    m_BatchEventCount = 1;
    // Not idle yet: the report's request is in flight, and a new block would replace it.
    block.Reset();
    m_CurrentBlock = nullptr;
    SetBatchHeaders();
    RequestSend();
}

size_t CloudEventDispatcher::GetFailedDeletionCount() const
{
    return m_FailedDeletionCount.load();
}
