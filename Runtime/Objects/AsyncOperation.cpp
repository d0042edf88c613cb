#include "Runtime/Objects/AsyncOperation.h"

#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"

void AsyncOperation::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void AsyncOperation::SetCompletionCallback(CompletionCallback completion, Object* owner, void* userData,
                                           ReleaseCallback release)
{
    m_OwnerInstanceID = owner ? owner->GetInstanceID() : 0;
    m_CompletionCallback = completion;
    m_ReleaseCallback = release;
    m_UserData = userData;
}

void AsyncOperation::ClearHook()
{
    m_CompletionCallback = nullptr;
    m_ReleaseCallback = nullptr;
    m_UserData = nullptr;
    m_OwnerInstanceID = 0;
}

void AsyncOperation::InvokeCompletionCallback()
{
    if (!m_CompletionCallback)
        return;
    // Cleared first: a callback that completes the operation again must find nothing to call.
    CompletionCallback completion = m_CompletionCallback;
    ReleaseCallback release = m_ReleaseCallback;
    void* userData = m_UserData;
    int32_t ownerInstanceID = m_OwnerInstanceID;
    ClearHook();

    // Without an owner the callback always runs; with one it runs only while the owner exists.
    if (ownerInstanceID == 0)
        completion(nullptr, userData);
    else if (Object* owner = PPtr<Object>::ResolveNullable(ownerInstanceID))
        completion(owner, userData);
    if (release)
        release(userData);
}

void AsyncOperation::CancelCompletionCallback()
{
    if (!m_CompletionCallback)
        return;
    ReleaseCallback release = m_ReleaseCallback;
    void* userData = m_UserData;
    ClearHook();
    if (release)
        release(userData);
}
