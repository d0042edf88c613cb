#include "Runtime/Audio/ScriptFilterRegistry.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingObjects.h"

#include <algorithm>
#include <utility>

namespace {
const char* const kRegistryPath = "Runtime/Audio/ScriptFilterRegistry";
} // namespace

ScriptFilterRegistry::~ScriptFilterRegistry()
{
    Free(m_Filter);
    Free(m_Reader);
}

ScriptFilterRegistry::PinnedArray ScriptFilterRegistry::Make(size_t length)
{
    PinnedArray made;
    MonoClass* single = Mono().mono_get_single_class ? Mono().mono_get_single_class() : nullptr;
    if (!single || !GetScriptingDomain() || length == 0)
        return made;
    made.array = NewScriptingArray(single, length);
    if (!made.array)
        return made;
    made.handle = Mono().mono_gchandle_new(reinterpret_cast<MonoObject*>(made.array), 1);
    made.data = reinterpret_cast<float*>(Mono().mono_array_addr_with_size(made.array, sizeof(float), 0));
    made.capacity = length;
    made.visible = length;
    return made;
}

void ScriptFilterRegistry::Free(PinnedArray& array)
{
    if (array.handle && Mono().mono_gchandle_free)
        Mono().mono_gchandle_free(array.handle);
    array = PinnedArray();
}

void ScriptFilterRegistry::Allocate(bool always)
{
    AudioManager* manager = GetEnabledAudioManager();
    if (!manager || !GetScriptingDomain())
        return;
    AudioKit::System* system = manager->GetFMODSystem();
    unsigned blockLength = 0;
    int outputChannels = 0, inputChannels = 0;
    CheckAudioKitResult(system->getDSPBufferSize(&blockLength, nullptr), kRegistryPath, __LINE__,
                        "GetAudioManager().GetFMODSystem()->getDSPBufferSize(&bufferLength, &numBuffers)");
    CheckAudioKitResult(system->getSoftwareFormat(nullptr, nullptr, &outputChannels, &inputChannels, nullptr, nullptr),
                        kRegistryPath, __LINE__,
                        "GetAudioManager().GetFMODSystem()->getSoftwareFormat(0, 0, &numOutputChannels, "
                        "&maxInputChannels, 0, 0)");
    const size_t filterLength = size_t(blockLength) * size_t(std::max({outputChannels, inputChannels, 0}));
    if (!always && filterLength == m_Filter.capacity && m_Reader.capacity == kReaderBufferLength)
        return;
    PinnedArray filter = Make(filterLength);
    PinnedArray reader = Make(kReaderBufferLength);
    {
        MutexLock filterLock(m_FilterLock);
        MutexLock readerLock(m_ReaderLock);
        std::swap(filter, m_Filter);
        std::swap(reader, m_Reader);
    }
    // The arrays the callbacks used until now.
    Free(filter);
    Free(reader);
    m_ReportedOversize.store(false);
}

MonoArray* ScriptFilterRegistry::Show(PinnedArray& array, size_t count)
{
    if (!array.array || count > array.capacity)
        return nullptr;
    if (array.visible != count) {
        SetScriptingArrayLength(array.array, count);
        array.visible = count;
    }
    return array.array;
}

MonoArray* ScriptFilterRegistry::GetFilterBuffer(size_t count)
{
    return Show(m_Filter, count);
}

MonoArray* ScriptFilterRegistry::GetReaderBuffer(size_t count)
{
    return Show(m_Reader, count);
}
