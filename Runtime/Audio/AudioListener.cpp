#include "Runtime/Audio/AudioListener.h"

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/TimeManager.h"

namespace {
const char* const kListenerPath = "Runtime/Audio/AudioListener";
constexpr float kMinimumDirectionLength = 0.00001f;

// A unit direction, or zero when the transform squashes it to (almost) nothing.
Vector3f UnitOrZero(const Vector3f& direction)
{
    const float length = Magnitude(direction);
    return length > kMinimumDirectionLength ? direction * (1.0f / length) : Vector3f(0, 0, 0);
}
} // namespace

AudioKit::Vector ToKitVector(const Vector3f& v)
{
    return AudioKit::Vector{v.x, v.y, v.z};
}

float AudioInverseDeltaTime()
{
    const TimeManager* time = GetTimeManagerObject();
    return InverseOrOne(time ? time->GetDeltaTime() : 0.0f);
}

namespace {
void OnListenerDidAddComponent(Component* component, int, MessageData&)
{
    static_cast<AudioListener*>(component)->ApplyFilters();
}
} // namespace

int AudioListener::ResolveVelocityUpdateMode()
{
    if (m_VelocityUpdateMode == kVelocityUpdateModeAuto && GetGameObjectPtr())
        m_VelocityUpdateMode = AudioManager::GetAutomaticUpdateMode(GetGameObject());
    return m_VelocityUpdateMode;
}

void AudioListener::Update()
{
    if (ResolveVelocityUpdateMode() == kVelocityUpdateModeDynamic)
        Update3DAttributes();
}

void AudioListener::FixedUpdate()
{
    if (ResolveVelocityUpdateMode() == kVelocityUpdateModeFixed)
        Update3DAttributes();
}

void AudioListener::Update3DAttributes()
{
    const Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    if (!transform)
        return;
    m_WorldToLocal = transform->GetWorldToLocalMatrix();
    const Vector3f position = transform->GetPosition();
    const Vector3f velocity = (position - m_LastPosition) * AudioInverseDeltaTime();
    const Vector3f forward = UnitOrZero(transform->TransformDirection(Vector3f(0, 0, 1)));
    const Vector3f up = UnitOrZero(transform->TransformDirection(Vector3f(0, 1, 0)));
    if (AudioManager* manager = GetAudioManagerPointer())
        manager->SetListenerAttributes(ToKitVector(position), ToKitVector(velocity), ToKitVector(up),
                                       ToKitVector(forward));
    m_LastPosition = position;
    // A low-pass filter here has its own cutoff, whatever the distance.
    if (auto* lowPass =
            static_cast<AudioLowPassFilter*>(GetGameObject().FindComponentDerivedFrom(AudioLowPassFilter::kClassID)))
        lowPass->SendCutoff(lowPass->GetCutoffCurve().GetKeyCount() ? lowPass->GetCutoffCurve().GetKey(0).value : 0.0f);
}

void AudioListener::AddToManager()
{
    if (const Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr)
        m_LastPosition = transform->GetPosition();
    AudioManager* manager = GetAudioManagerPointer();
    if (!manager)
        return;
    manager->AddAudioListener(*this);
    ApplyFilters();
    Update3DAttributes();
}

void AudioListener::RemoveFromManager()
{
    if (AudioManager* manager = GetAudioManagerPointer())
        manager->RemoveAudioListener(*this);
}

void AudioListener::ApplyFilters()
{
    AudioManager* manager = GetAudioManagerPointer();
    AudioKit::ChannelGroup* group = manager ? manager->GetChannelGroupFXIgnoreVolume() : nullptr;
    if (!group || !GetGameObjectPtr())
        return;
    // Each goes to the head of the listener group's chain, and so acts on everything routed through it.
    for (AudioKit::DSP* dsp : CollectAudioFilterDSPs(GetGameObject(), true)) {
        if (AudioCustomFilter* filter = AudioCustomFilter::FromDSP(dsp)) {
            if (filter->GetPlayingSource()) {
                ReportMessage(kSharedScriptFilterWarning, 0, "", __LINE__, kReportWarning, GetInstanceID());
                continue;
            }
            filter->SetListener(this);
        }
        CheckAudioKitResult(dsp->remove(), kListenerPath, __LINE__, "dsp->remove()");
        CheckAudioKitResult(group->addDSP(dsp, nullptr), kListenerPath, __LINE__,
                            "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)");
    }
}

void AudioListener::ReleaseFilterDSPs()
{
    if (GetGameObjectPtr())
        ReleaseAudioFilterDSPs(GetGameObject());
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(AudioListener)
IMPLEMENT_OBJECT_TRANSFER_SLOTS(AudioBehaviour)

void AudioBehaviour::RegisterClass()
{
    RegisterDerivedClass<AudioBehaviour, Behaviour>("AudioBehaviour", true);
}

void AudioListener::RegisterClass()
{
    RegisterDerivedClass<AudioListener, AudioBehaviour>("AudioListener", false);
}

void AudioListener::InitializeClass()
{
    if (GetMessageHandler())
        RegisterMessageCallback(kClassID, kOnDidAddComponent, &OnListenerDidAddComponent, 0);
}
