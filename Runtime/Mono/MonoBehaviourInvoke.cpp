#include "Runtime/Mono/MonoBehaviourInvoke.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/DelayedCallManager.h"

#include <cmath>
#include <cstring>

namespace {
// The single-precision value nearest to 0.00001.
constexpr float kMinimumRepeatRate = 0.00001f;

void FreeInvokeMethodName(void* name)
{
    Mono().g_free(name);
}

bool InvokeMethodNameMatches(void* storedName, void* askedName)
{
    return std::strcmp(static_cast<const char*>(storedName), static_cast<const char*>(askedName)) == 0;
}

// The runtime's UTF-8 copy of a managed string, freed with g_free when the object goes.
class RuntimeUTF8
{
public:
    explicit RuntimeUTF8(MonoString* text) : m_Text(text ? Mono().mono_string_to_utf8(text) : nullptr) {}
    ~RuntimeUTF8()
    {
        if (m_Text)
            Mono().g_free(m_Text);
    }
    RuntimeUTF8(const RuntimeUTF8&) = delete;
    RuntimeUTF8& operator=(const RuntimeUTF8&) = delete;
    char* Get() const { return m_Text; }

private:
    char* m_Text;
};
} // namespace

void MonoBehaviourInvoke(MonoBehaviour& behaviour, MonoString* methodName, float time, float repeatRate)
{
    if (!(repeatRate > kMinimumRepeatRate || repeatRate == 0.0f))
        RaiseEngineException("Invoke repeat rate has to be larger than 0.00001F)");
    char* name = methodName ? Mono().mono_string_to_utf8(methodName) : nullptr;
    if (!name)
        RaiseNullException();
    CallDelayed(&InvokeDelayedCallback, &behaviour, time, name, repeatRate, &FreeInvokeMethodName, kDelayedCallInvoke);
}

void MonoBehaviourCancelInvoke(MonoBehaviour& behaviour, MonoString* methodName)
{
    RuntimeUTF8 name(methodName);
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager && name.Get())
        manager->CancelCallDelayed(behaviour.GetInstanceID(), &InvokeDelayedCallback, &InvokeMethodNameMatches,
                                   name.Get());
}

void MonoBehaviourCancelAllInvokes(MonoBehaviour& behaviour)
{
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallDelayed(behaviour.GetInstanceID(), &InvokeDelayedCallback, nullptr, nullptr);
}

bool MonoBehaviourIsInvoking(MonoBehaviour& behaviour, MonoString* methodName)
{
    RuntimeUTF8 name(methodName);
    DelayedCallManager* manager = GetDelayedCallManager();
    return manager && name.Get() &&
           manager->HasDelayedCall(behaviour.GetInstanceID(), &InvokeDelayedCallback, &InvokeMethodNameMatches,
                                   name.Get());
}

bool MonoBehaviourIsInvokingAny(MonoBehaviour& behaviour)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    return manager && manager->HasDelayedCall(behaviour.GetInstanceID(), &InvokeDelayedCallback, nullptr, nullptr);
}

void InvokeDelayedCallback(Object* object, void* methodName)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    if (behaviour && behaviour->GetInstance())
        behaviour->CallMethodByName(static_cast<const char*>(methodName));
}
