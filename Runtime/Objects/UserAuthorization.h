#pragma once

#include <cstdint>

class AsyncOperation;
class Component;

// Mode bits a script asks authorization for.
enum UserAuthorizationMode : int32_t
{
    kUserAuthorizationWebCam = 1,
    kUserAuthorizationMicrophone = 2,
};

// The process-wide record of what the user allowed scripts to use: the granted bits, the bits of the request
// waiting for the user's reply (0 when none) and that request's operation. Granted bits are never taken back.
// Main thread only.
class UserAuthorization
{
public:
    UserAuthorization() = default;
    ~UserAuthorization();
    UserAuthorization(const UserAuthorization&) = delete;
    UserAuthorization& operator=(const UserAuthorization&) = delete;

    bool HasAuthorization(int32_t mode) const { return (m_Granted & mode) == mode; }
    int32_t GetRequestedMode() const { return m_Requested; }

    // An operation for the caller (one reference): already done when a request is pending (reported as an
    // error) or when every bit is granted; otherwise the pending request, done once the reply comes.
    AsyncOperation* Request(int32_t mode);
    // The engine's dialog answers here: the requested bits are granted when granted is true; the pending
    // request completes either way. The remember flag has no effect.
    void Reply(bool granted, bool remember);

    // Once per frame from the immediate-mode GUI's pass: while bits are requested, the dialog (a hidden game
    // object with the built-in script "UserAuthorizationDialog") exists and its script component is returned;
    // once answered, the dialog is destroyed and null returned.
    Component* UpdateDialog();
    int32_t GetDialogID() const { return m_DialogID; }

private:
    int32_t m_Granted = 0;
    int32_t m_Requested = 0;
    AsyncOperation* m_Pending = nullptr;
    // Instance ID of the dialog's game object (0 for none): a script may destroy it meanwhile.
    int32_t m_DialogID = 0;
};

UserAuthorization& GetUserAuthorization();
// GetUserAuthorization().UpdateDialog(), for the GUI layer.
Component* UpdateUserAuthorizationDialog();
