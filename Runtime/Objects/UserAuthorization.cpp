#include "Runtime/Objects/UserAuthorization.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/ClassIDs.h"

namespace {
constexpr int kDialogHideFlags = 1; // kept out of the hierarchy that scripts see

// Done once answered; the refused and already-granted ones are answered from the start. Each request keeps its
// own flag, so a later request cannot make an answered one pending again.
class UserAuthorizationRequest : public AsyncOperation
{
public:
    explicit UserAuthorizationRequest(bool done) : m_Done(done) {}
    bool IsDone() const override { return m_Done; }
    float GetProgress() const override { return 0.0f; }
    void MarkDone() { m_Done = true; }

private:
    bool m_Done;
};
} // namespace

UserAuthorization::~UserAuthorization()
{
    if (m_Pending)
        m_Pending->Release();
}

AsyncOperation* UserAuthorization::Request(int32_t mode)
{
    if (m_Pending) {
        ORBEL_ERROR("A RequestUserAuthorization is already pending.");
        return new UserAuthorizationRequest(true);
    }
    if (HasAuthorization(mode))
        return new UserAuthorizationRequest(true);
    m_Requested = mode;
    m_Pending = new UserAuthorizationRequest(false);
    m_Pending->Retain();
    return m_Pending;
}

void UserAuthorization::Reply(bool granted, bool /*remember*/)
{
    if (granted)
        m_Granted |= m_Requested;
    m_Requested = 0;
    if (AsyncOperation* pending = m_Pending) {
        m_Pending = nullptr;
        static_cast<UserAuthorizationRequest*>(pending)->MarkDone();
        pending->InvokeCompletionCallback();
        pending->Release();
    }
}

Component* UserAuthorization::UpdateDialog()
{
    GameObject* dialog = PPtr<GameObject>(m_DialogID).Resolve();
    if (m_Requested == 0) {
        if (dialog)
            DestroyObjectWithChecks(dialog, true);
        m_DialogID = 0;
        return nullptr;
    }
    if (!dialog) {
        dialog = CreateGameObjectWithComponents("", "Transform", "UserAuthorizationDialog", nullptr);
        if (!dialog)
            return nullptr;
        m_DialogID = dialog->GetInstanceID();
        dialog->SetHideFlags(kDialogHideFlags);
    }
    return dialog->FindComponentExactClass(kMonoBehaviourClassID);
}

Component* UpdateUserAuthorizationDialog()
{
    return GetUserAuthorization().UpdateDialog();
}

UserAuthorization& GetUserAuthorization()
{
    static UserAuthorization record;
    return record;
}
