#include "Runtime/Audio/AudioKitBridges.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Plugins/PluginManager.h"

#include <cstring>
#include <new>
#include <string_view>

using namespace AudioKit;

namespace {
// Plug-ins are outside code: more definitions or parameters than these are not believed.
constexpr int kMaxDefinitionsPerPlugin = 1024;
constexpr uint32_t kMaxParameters = 1024;

AudioPluginHostState g_HostState;

int LoadedPluginCount()
{
    return GetPluginCount();
}

int LoadedPluginDefinitions(int plugin, AudioEffectDefinition*** out)
{
    void* array = nullptr;
    const int count = GetPluginAudioEffectDefinitions(plugin, &array);
    *out = static_cast<AudioEffectDefinition**>(array);
    return count;
}

AudioEffectPluginSource g_PluginSource{&LoadedPluginCount, &LoadedPluginDefinitions};

// The definition's name, terminated within its 32 bytes.
void CopyEffectName(char (&destination)[32], const char* source)
{
    const size_t length = strnlen(source, sizeof(destination) - 1);
    std::memcpy(destination, source, length);
    destination[length] = '\0';
}

bool SameName(const AudioEffectDefinition& a, const AudioEffectDefinition& b)
{
    return strncmp(a.name, b.name, sizeof(a.name) - 1) == 0;
}

AudioEffectState* StateOf(DSPState* kitState)
{
    if (!kitState || !kitState->instance)
        return nullptr;
    void* data = nullptr;
    if (kitState->instance->getUserData(&data) != kOK)
        return nullptr;
    return static_cast<AudioEffectState*>(data);
}

void RefreshFromHost(AudioEffectState& state)
{
    const AudioPluginHostState& host = g_HostState;
    state.flags = (state.flags & ~3u) | (host.flags.load() & 3u);
    state.currentDSPTick = host.dspTick.load();
    state.sampleRate = host.sampleRate.load();
    state.dspBufferSize = host.dspBufferSize.load();
}

int ToKitResult(int pluginResult)
{
    return pluginResult == 0 ? kOK : kErrUnsupported;
}

bool IsSpatializer(const AudioEffectState& state)
{
    return (state.wrapper->GetDefinition().flags & kAudioEffectSpatializer) != 0;
}

void FreeState(AudioEffectState* state)
{
    if (state->spatializerData)
        FreeWithLabel(state->spatializerData, kMemAudio);
    state->wrapper->Release();
    FreeWithLabel(state, kMemAudio);
}

int EffectCreate(DSPState* kitState)
{
    AudioEffectState* state = StateOf(kitState);
    if (!state)
        return kErrInvalidDSPHandle;
    RefreshFromHost(*state);
    if (IsSpatializer(*state) && !state->spatializerData) {
        void* block = AllocateWithLabel(sizeof(AudioSpatializerData), kMemAudio, 16, "", __LINE__);
        if (!block)
            return kErrMemory;
        auto* data = new (block) AudioSpatializerData{};
        for (int i = 0; i < 4; ++i)
            data->listenerMatrix[i * 5] = data->sourceMatrix[i * 5] = 1.0f;
        state->spatializerData = data;
    }
    const AudioEffectCallback create = state->wrapper->GetDefinition().create;
    const int result = create ? ToKitResult(create(state)) : kOK;
    kitState->plugindata = state;
    return result;
}

int EffectRelease(DSPState* kitState)
{
    AudioEffectState* state = StateOf(kitState);
    if (!state)
        return kErrInvalidDSPHandle;
    kitState->instance->setUserData(nullptr);
    const AudioEffectCallback release = state->wrapper->GetDefinition().release;
    const int result = release ? ToKitResult(release(state)) : kOK;
    FreeState(state);
    return result;
}

int EffectReset(DSPState* kitState)
{
    AudioEffectState* state = StateOf(kitState);
    if (!state)
        return kErrInvalidDSPHandle;
    const AudioEffectCallback reset = state->wrapper->GetDefinition().reset;
    return reset ? ToKitResult(reset(state)) : kOK;
}

int EffectSetPosition(DSPState* kitState, unsigned position)
{
    AudioEffectState* state = StateOf(kitState);
    if (!state)
        return kErrInvalidDSPHandle;
    const AudioEffectSetPositionCallback setPosition = state->wrapper->GetDefinition().setPosition;
    return setPosition ? ToKitResult(setPosition(state, position)) : kOK;
}

int EffectSetParameter(DSPState* kitState, int index, float value)
{
    AudioEffectState* state = StateOf(kitState);
    if (!state)
        return kErrInvalidDSPHandle;
    const AudioEffectSetFloatCallback set = state->wrapper->GetDefinition().setFloatParameter;
    return set ? ToKitResult(set(state, index, value)) : kOK;
}

int EffectGetParameter(DSPState* kitState, int index, float* value, char* text)
{
    AudioEffectState* state = StateOf(kitState);
    if (!state)
        return kErrInvalidDSPHandle;
    const AudioEffectGetFloatCallback get = state->wrapper->GetDefinition().getFloatParameter;
    return get ? ToKitResult(get(state, index, value, text)) : kOK;
}

int EffectRead(DSPState* kitState, float* in, float* out, unsigned length, int inChannels, int outChannels)
{
    AudioEffectState* state = StateOf(kitState);
    if (!state)
        return kErrInvalidDSPHandle;
    RefreshFromHost(*state);
    bool clearAfter = false;
    if (state->sideChainBuffer && (state->flags & kAudioEffectStateSideChainTarget)) {
        const size_t floats = size_t(length) * size_t(inChannels > 0 ? inChannels : 0);
        // Data a source wrote for this very block is used once; anything older is stale.
        if (state->currentDSPTick == state->previousDSPTick + length)
            clearAfter = true;
        else
            std::memset(state->sideChainBuffer, 0, floats * sizeof(float));
        const AudioEffectProcessCallback process = state->wrapper->GetDefinition().process;
        const int result = process ? ToKitResult(process(state, in, out, length, inChannels, outChannels)) : kOK;
        if (clearAfter)
            std::memset(state->sideChainBuffer, 0, floats * sizeof(float));
        state->previousDSPTick = state->currentDSPTick;
        return result;
    }
    const AudioEffectProcessCallback process = state->wrapper->GetDefinition().process;
    const int result = process ? ToKitResult(process(state, in, out, length, inChannels, outChannels)) : kOK;
    state->previousDSPTick = state->currentDSPTick;
    return result;
}

bool IsInsideRoot(const EngineString& path, const EngineString& root)
{
    if (root.empty() || path.size() < root.size() || path.compare(0, root.size(), root) != 0)
        return false;
    return path.size() == root.size() || root.back() == '/' || path[root.size()] == '/';
}

bool HasParentPart(std::string_view name)
{
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}
} // namespace

AudioPluginHostState& GetAudioPluginHostState()
{
    return g_HostState;
}

AudioEffectDefinitionWrapper* AudioEffectDefinitionWrapper::Create(const AudioEffectDefinition& definition)
{
    void* block = AllocateWithLabel(sizeof(AudioEffectDefinitionWrapper), kMemAudio, 16, "", __LINE__);
    if (!block)
        return nullptr;
    auto* wrapper = new (block) AudioEffectDefinitionWrapper();
    wrapper->m_Definition = definition;
    CopyEffectName(wrapper->m_Definition.name, definition.name);
    const uint32_t count = definition.parameters && definition.parameterCount <= kMaxParameters
                               ? definition.parameterCount
                               : 0;
    wrapper->m_Definition.parameterCount = count;
    wrapper->m_ParameterCount = static_cast<int>(count);
    if (count) {
        wrapper->m_Parameters = static_cast<AudioEffectParameterDefinition*>(
            AllocateWithLabel(sizeof(AudioEffectParameterDefinition) * count, kMemAudio, 16, "", __LINE__));
        wrapper->m_KitParameters = static_cast<DSPParameterDesc*>(
            AllocateWithLabel(sizeof(DSPParameterDesc) * count, kMemAudio, 16, "", __LINE__));
        wrapper->m_DescriptionTexts =
            static_cast<char**>(AllocateWithLabel(sizeof(char*) * count, kMemAudio, 16, "", __LINE__));
        if (!wrapper->m_Parameters || !wrapper->m_KitParameters || !wrapper->m_DescriptionTexts) {
            wrapper->Release();
            return nullptr;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const AudioEffectParameterDefinition& source = definition.parameters[i];
            wrapper->m_Parameters[i] = source;
            DSPParameterDesc* kit = new (&wrapper->m_KitParameters[i]) DSPParameterDesc();
            kit->min = source.min;
            kit->max = source.max;
            kit->defaultval = source.defaultValue;
            std::memcpy(kit->name, source.name, sizeof(kit->name) - 1);
            std::memcpy(kit->label, source.unit, sizeof(kit->label) - 1);
            const char* text = source.description ? source.description : "";
            const size_t length = std::strlen(text);
            char* copy = static_cast<char*>(AllocateWithLabel(length + 1, kMemAudio, 16, "", __LINE__));
            if (copy)
                std::memcpy(copy, text, length + 1);
            wrapper->m_DescriptionTexts[i] = copy;
            kit->description = copy;
        }
    }
    DSPDescription& description = wrapper->m_Description;
    std::memcpy(description.name, wrapper->m_Definition.name, sizeof(description.name));
    description.channels = 0;
    description.create = &EffectCreate;
    description.release = &EffectRelease;
    description.reset = &EffectReset;
    description.read = &EffectRead;
    description.setposition = &EffectSetPosition;
    description.setparameter = &EffectSetParameter;
    description.getparameter = &EffectGetParameter;
    description.numparameters = static_cast<int>(count);
    description.paramdesc = wrapper->m_KitParameters;
    return wrapper;
}

AudioEffectDefinitionWrapper::~AudioEffectDefinitionWrapper()
{
    if (m_DescriptionTexts)
        for (int i = 0; i < m_ParameterCount; ++i)
            FreeWithLabel(m_DescriptionTexts[i], kMemAudio);
    FreeWithLabel(m_DescriptionTexts, kMemAudio);
    FreeWithLabel(m_KitParameters, kMemAudio);
    FreeWithLabel(m_Parameters, kMemAudio);
}

void AudioEffectDefinitionWrapper::Release()
{
    if (m_References.fetch_sub(1) != 1)
        return;
    this->~AudioEffectDefinitionWrapper();
    FreeWithLabel(this, kMemAudio);
}

AudioEffectDefinitionHandle::~AudioEffectDefinitionHandle()
{
    if (m_Wrapper)
        m_Wrapper->Release();
}

DSP* AudioEffectDefinitionHandle::CreateDSP(System* system, void* effectData, float* sideChainBuffer,
                                            AudioSpatializerData** spatializerOut)
{
    if (!system)
        return nullptr;
    DSP* dsp = nullptr;
    if (m_KitDSPType != 0)
        return system->createDSPByType(m_KitDSPType, &dsp) == kOK ? dsp : nullptr;
    if (!m_Wrapper)
        return nullptr;
    void* block = AllocateWithLabel(sizeof(AudioEffectState), kMemAudio, 16, "", __LINE__);
    if (!block)
        return nullptr;
    std::memset(block, 0, sizeof(AudioEffectState));
    auto* state = static_cast<AudioEffectState*>(block);
    state->structSize = kAudioEffectStateSize;
    state->effectData = effectData;
    state->sideChainBuffer = sideChainBuffer;
    state->hostState = &g_HostState;
    state->hostInterfaceVersion = kAudioEffectInterfaceVersion;
    if (m_Wrapper->GetDefinition().flags & kAudioEffectSideChainTarget)
        state->flags |= kAudioEffectStateSideChainTarget;
    m_Wrapper->AddReference();
    state->wrapper = m_Wrapper;
    m_Wrapper->GetDescription().userdata = state;
    const Result result = system->createDSP(&m_Wrapper->GetDescription(), &dsp);
    m_Wrapper->GetDescription().userdata = nullptr;
    if (result != kOK || !dsp) {
        FreeState(state);
        return nullptr;
    }
    state->dsp = dsp;
    if (spatializerOut && state->spatializerData)
        *spatializerOut = state->spatializerData;
    return dsp;
}

int AudioKitMemoryLabel(unsigned kitMemoryType)
{
    switch (kitMemoryType & 0xFFFF) {
    case 1:
    case 2:
        return kMemFMODStream;
    case 4:
        return kMemFMODSample;
    case 8:
        return kMemFMODExtraDSP;
    default:
        return kMemFMOD;
    }
}

void* AudioKitAllocate(unsigned size, unsigned type, const char*)
{
    return AllocateWithLabel(size, AudioKitMemoryLabel(type), 16, "", __LINE__);
}

void* AudioKitReallocate(void* block, unsigned size, unsigned type, const char*)
{
    return ReallocateWithLabel(block, size, 16, AudioKitMemoryLabel(type), 0, "", __LINE__);
}

void AudioKitFree(void* block, unsigned type, const char*)
{
    FreeWithLabel(block, AudioKitMemoryLabel(type));
}

int AudioKitFileOpen(const char* name, int, unsigned* fileSize, void** handle, void**)
{
    if (!name || !handle || !fileSize)
        return kErrInvalidParam;
    *handle = nullptr;
    FileSystem* fileSystem = GetFileSystem();
    // Names come from game data: nothing above the data folder or outside what is mounted is opened.
    if (!fileSystem || HasParentPart(name))
        return kErrFileNotFound;
    const EngineString path = fileSystem->ToAbsolutePath(name);
    FileSystemHandler* handler = fileSystem->FindHandler(path.c_str());
    const bool mounted = handler && handler != fileSystem->GetDefaultHandler() &&
                         handler != fileSystem->GetLocalHandler();
    if (!mounted && !IsInsideRoot(path, fileSystem->ToAbsolutePath(GetDataFolderPath().c_str())))
        return kErrFileNotFound;
    auto* accessor = NewWithLabel<FileAccessor>(kMemAudio);
    if (!accessor)
        return kErrMemory;
    if (!accessor->Open(FileEntry(path.c_str()), kFileOpenRead)) {
        DeleteWithLabel(accessor, kMemAudio);
        return kErrFileNotFound;
    }
    const uint64_t size = accessor->Size();
    if (size > 0xFFFFFFFFu) {
        // The kit counts in 32 bits: a larger file would be read as a truncated one.
        DeleteWithLabel(accessor, kMemAudio);
        return kErrFileBad;
    }
    *fileSize = static_cast<unsigned>(size);
    *handle = accessor;
    return kOK;
}

int AudioKitFileClose(void* handle, void*)
{
    if (!handle)
        return kErrFileBad;
    auto* accessor = static_cast<FileAccessor*>(handle);
    const bool closed = accessor->Close();
    DeleteWithLabel(accessor, kMemAudio);
    return closed ? kOK : kErrFileBad;
}

int AudioKitFileRead(void* handle, void* buffer, unsigned size, unsigned* bytesRead, void*)
{
    if (!handle)
        return kErrInvalidHandle;
    uint64_t read = 0;
    if (!static_cast<FileAccessor*>(handle)->Read(size, buffer, &read))
        return kErrFileBad;
    if (bytesRead)
        *bytesRead = static_cast<unsigned>(read);
    return read >= size ? kOK : kErrFileEOF;
}

int AudioKitFileSeek(void* handle, unsigned position, void*)
{
    if (!handle)
        return kErrInvalidHandle;
    return static_cast<FileAccessor*>(handle)->Seek(position, kFileSeekBegin) ? kOK : kErrFileBad;
}

void SetAudioEffectPluginSource(const AudioEffectPluginSource& source)
{
    g_PluginSource = source;
}

void ResetAudioEffectPluginSource()
{
    g_PluginSource = AudioEffectPluginSource{&LoadedPluginCount, &LoadedPluginDefinitions};
}

AudioEffectDefinitionHandle** GetAudioEffectDefinitions(unsigned& count)
{
    count = 0;
    AudioManager* manager = GetAudioManagerPointer();
    if (!manager || manager->IsAudioDisabled())
        return nullptr;
    dynamic_array<AudioEffectDefinitionHandle*>& handles = manager->GetPluginDSPDescriptions();
    for (AudioEffectDefinitionHandle* handle : handles)
        handle->seen = handle->GetKitDSPType() != 0;
    const int plugins = g_PluginSource.pluginCount ? g_PluginSource.pluginCount() : 0;
    for (int plugin = 0; plugin < plugins; ++plugin) {
        AudioEffectDefinition** definitions = nullptr;
        int found = g_PluginSource.definitions ? g_PluginSource.definitions(plugin, &definitions) : 0;
        if (!definitions || found <= 0)
            continue;
        if (found > kMaxDefinitionsPerPlugin)
            found = kMaxDefinitionsPerPlugin;
        for (int i = 0; i < found; ++i) {
            const AudioEffectDefinition* definition = definitions[i];
            if (!definition)
                continue;
            AudioEffectDefinitionHandle* match = nullptr;
            for (AudioEffectDefinitionHandle* handle : handles)
                if (handle->GetWrapper() && SameName(handle->GetWrapper()->GetDefinition(), *definition))
                    match = handle;
            if (match) {
                match->seen = true;
                continue;
            }
            AudioEffectDefinitionWrapper* wrapper = AudioEffectDefinitionWrapper::Create(*definition);
            if (!wrapper)
                continue;
            auto* handle = NewWithLabel<AudioEffectDefinitionHandle>(kMemAudio, wrapper);
            if (!handle) {
                wrapper->Release();
                continue;
            }
            handle->seen = true;
            handles.push_back(handle);
        }
    }
    for (size_t i = 0; i < handles.size();) {
        if (handles[i]->seen) {
            ++i;
            continue;
        }
        DeleteWithLabel(handles[i], kMemAudio);
        handles[i] = handles.back();
        handles.pop_back();
    }
    count = static_cast<unsigned>(handles.size());
    return handles.empty() ? nullptr : handles.data();
}

unsigned GetSpatializerDefinitions(AudioEffectDefinitionHandle** out, unsigned capacity)
{
    unsigned count = 0;
    AudioEffectDefinitionHandle** handles = GetAudioEffectDefinitions(count);
    unsigned stored = 0;
    for (unsigned i = 0; i < count && stored < capacity; ++i)
        if (handles[i]->GetWrapper() && (handles[i]->GetWrapper()->GetDefinition().flags & kAudioEffectSpatializer))
            out[stored++] = handles[i];
    return stored;
}
