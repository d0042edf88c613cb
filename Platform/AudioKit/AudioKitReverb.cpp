// Reverb: the core that the SFX reverb unit and the 3D reverbs share, the 3D reverbs (placed spheres with
// properties, weighed by listener 0's place), the channels' sends into them and the bus unit that mixes them.
#include "Platform/AudioKit/AudioKitEffects.h"
#include "Platform/AudioKit/AudioKitObjects.h"

#include <cmath>
#include <cstring>

namespace AudioKit {

namespace {
constexpr double kPi2 = 2.0 * 3.14159265358979323846;
// Lengths of the four lines at full density (seconds, mutually prime at common rates), of the two diffusers, and
// the longest pre-delay (reflections delay plus reverb delay).
constexpr double kLineSeconds[4] = {0.0297, 0.0371, 0.0411, 0.0437};
constexpr double kDiffuserSeconds[2] = {0.0047, 0.0017};
constexpr double kLongestPreDelay = 0.4;
// Each output channel's signs over the four lines: neighbours differ, so a stereo pair is wide.
constexpr float kOutputSigns[2][4] = {{0.5f, -0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f, -0.5f}};
// Quiet for longer than any tail: what a core that never heard anything counts.
constexpr uint64_t kLongQuiet = uint64_t(1) << 62;

unsigned Frames(double seconds, int rate)
{
    return std::max(1u, unsigned(std::lround(seconds * double(rate))));
}

float OnePole(double frequency, int rate)
{
    return float(1.0 - std::exp(-kPi2 * std::min(frequency, 0.45 * rate) / double(rate)));
}

// The line's frame `delay` behind the one written next.
inline float Behind(const float* data, unsigned capacity, unsigned at, unsigned delay)
{
    return data[at >= delay ? at - delay : at + capacity - delay];
}

inline void Advance(unsigned& at, unsigned capacity)
{
    if (++at == capacity)
        at = 0;
}
} // namespace

namespace {
// A caller's value held within the parameter's range; not a number gives the default.
float Within(float value, float low, float high, float otherwise)
{
    return std::isnan(value) ? otherwise : std::clamp(value, low, high);
}
} // namespace

// The properties held within the SFX reverb unit's parameter ranges, as gains and fractions.
ReverbSettings SettingsFromProperties(const ReverbProperties& p)
{
    ReverbSettings settings;
    const auto level = [](int millibels, float high) {
        return MillibelsToGain(std::clamp(float(millibels), -10000.0f, high));
    };
    settings.roomGain = level(p.room, 0.0f);
    settings.roomHFGain = level(p.roomHF, 0.0f);
    settings.roomLFGain = level(p.roomLF, 0.0f);
    settings.hfReference = Within(p.hfReference, 20.0f, 20000.0f, 5000.0f);
    settings.lfReference = Within(p.lfReference, 20.0f, 1000.0f, 250.0f);
    settings.decayTime = Within(p.decayTime, 0.1f, 20.0f, 1.0f);
    settings.decayHFRatio = Within(p.decayHFRatio, 0.1f, 2.0f, 0.5f);
    settings.reflectionsGain = level(p.reflections, 1000.0f);
    settings.reflectionsDelay = Within(p.reflectionsDelay, 0.0f, 0.3f, 0.02f);
    settings.reverbGain = level(p.reverb, 2000.0f);
    settings.reverbDelay = Within(p.reverbDelay, 0.0f, 0.1f, 0.04f);
    settings.diffusion = Within(p.diffusion, 0.0f, 100.0f, 100.0f) / 100.0f;
    settings.density = Within(p.density, 0.0f, 100.0f, 100.0f) / 100.0f;
    return settings;
}

// ---- The core

ReverbCore::~ReverbCore()
{
    Free();
}

void ReverbCore::Free()
{
    Ring* rings[] = {&m_PreDelay, &m_Diffusers[0], &m_Diffusers[1], &m_Lines[0], &m_Lines[1], &m_Lines[2], &m_Lines[3]};
    for (Ring* ring : rings) {
        KitFree(ring->data, kMemoryDSPBuffer);
        *ring = Ring();
    }
}

bool ReverbCore::Allocate(int rate)
{
    Free();
    auto make = [rate](Ring& ring, double seconds) {
        ring.capacity = Frames(seconds, rate) + 1;
        ring.data = static_cast<float*>(KitAllocate(ring.capacity * sizeof(float), kMemoryDSPBuffer));
        return ring.data != nullptr;
    };
    bool made = make(m_PreDelay, kLongestPreDelay);
    for (int i = 0; i < 2; ++i)
        made = made && make(m_Diffusers[i], kDiffuserSeconds[i]);
    for (int i = 0; i < kLines; ++i)
        made = made && make(m_Lines[i], kLineSeconds[i]);
    if (!made)
        Free();
    m_Rate = made ? rate : 0;
    Reset();
    return made;
}

void ReverbCore::Reset()
{
    Ring* rings[] = {&m_PreDelay, &m_Diffusers[0], &m_Diffusers[1], &m_Lines[0], &m_Lines[1], &m_Lines[2], &m_Lines[3]};
    for (Ring* ring : rings)
        if (ring->data)
            std::memset(ring->data, 0, ring->capacity * sizeof(float));
    m_PreDelayAt = 0;
    std::fill(std::begin(m_DiffuserAt), std::end(m_DiffuserAt), 0u);
    std::fill(std::begin(m_LineAt), std::end(m_LineAt), 0u);
    std::fill(std::begin(m_DampState), std::end(m_DampState), 0.0f);
    m_HFState = m_LFState = 0.0f;
    m_QuietFrames = kLongQuiet;
}

bool ReverbCore::Configure(const ReverbSettings& settings, int rate)
{
    if (rate <= 0)
        return false;
    if (m_Configured && rate == m_Rate && settings == m_Settings)
        return true;
    if (rate != m_Rate && !Allocate(rate))
        return false;
    m_Settings = settings;
    m_Configured = true;
    const double decay = std::clamp(double(settings.decayTime), 0.1, 20.0);
    const double hfDecay = decay * std::clamp(double(settings.decayHFRatio), 0.1, 2.0);
    const double density = 0.5 + 0.5 * std::clamp(double(settings.density), 0.0, 1.0);
    for (int i = 0; i < kLines; ++i) {
        m_LineLength[i] = std::min(Frames(kLineSeconds[i] * density, rate), m_Lines[i].capacity - 1);
        // Each pass round a line falls by its share of 60 dB over the decay time.
        const double gain = std::pow(10.0, -3.0 * m_LineLength[i] / (decay * rate));
        const double hfGain = std::pow(10.0, -3.0 * m_LineLength[i] / (hfDecay * rate));
        // A one-pole loop filter with gain 1 at DC and hfGain / gain at Nyquist, kept below 1 overall.
        const double ratio = std::min(hfGain / gain, 0.99 / gain);
        m_Damping[i] = float((1.0 - ratio) / (1.0 + ratio));
        m_LineGain[i] = float(gain);
    }
    for (int i = 0; i < 2; ++i)
        m_DiffuserLength[i] = m_Diffusers[i].capacity - 1;
    m_DiffuserGain = 0.7f * std::clamp(settings.diffusion, 0.0f, 1.0f);
    const double early = std::clamp(double(settings.reflectionsDelay), 0.0, 0.3);
    const double late = early + std::clamp(double(settings.reverbDelay), 0.0, 0.1);
    m_EarlyDelay = std::min(Frames(early, rate), m_PreDelay.capacity - 1);
    m_LateDelay = std::min(Frames(late, rate), m_PreDelay.capacity - 1);
    m_HFCoefficient = OnePole(settings.hfReference, rate);
    m_LFCoefficient = OnePole(settings.lfReference, rate);
    m_TailFrames = uint64_t((late + decay * 1.5) * rate);
    return true;
}

template <bool kAccumulate>
void ReverbCore::Run(const float* in, float inputGain, float* out, float dryGain, unsigned length, int channels)
{
    const ReverbSettings& s = m_Settings;
    const float wetEarly = s.roomGain * s.reflectionsGain;
    const float wetLate = s.roomGain * s.reverbGain;
    const float toMono = inputGain / float(channels);
    const float g = m_DiffuserGain;
    for (unsigned f = 0; f < length; ++f) {
        const float* frame = in + size_t(f) * size_t(channels);
        float x = 0.0f;
        for (int c = 0; c < channels; ++c)
            x += frame[c];
        x *= toMono;
        m_QuietFrames = x != 0.0f ? 0 : std::min(m_QuietFrames + 1, kLongQuiet);
        // Shelves: the part above the HF reference by its level, the part below the LF reference by its own.
        m_HFState += m_HFCoefficient * (x - m_HFState);
        x = m_HFState + s.roomHFGain * (x - m_HFState);
        m_LFState += m_LFCoefficient * (x - m_LFState);
        x = s.roomLFGain * m_LFState + (x - m_LFState);

        m_PreDelay.data[m_PreDelayAt] = x;
        const float early = Behind(m_PreDelay.data, m_PreDelay.capacity, m_PreDelayAt, m_EarlyDelay);
        float diffused = Behind(m_PreDelay.data, m_PreDelay.capacity, m_PreDelayAt, m_LateDelay);
        Advance(m_PreDelayAt, m_PreDelay.capacity);
        for (int d = 0; d < 2; ++d) {
            Ring& ring = m_Diffusers[d];
            const float delayed = Behind(ring.data, ring.capacity, m_DiffuserAt[d], m_DiffuserLength[d]);
            const float v = diffused + g * delayed;
            ring.data[m_DiffuserAt[d]] = v;
            Advance(m_DiffuserAt[d], ring.capacity);
            diffused = delayed - g * v;
        }

        float taps[kLines], fed[kLines];
        for (int i = 0; i < kLines; ++i) {
            taps[i] = Behind(m_Lines[i].data, m_Lines[i].capacity, m_LineAt[i], m_LineLength[i]);
            m_DampState[i] = (1.0f - m_Damping[i]) * taps[i] + m_Damping[i] * m_DampState[i];
            fed[i] = m_LineGain[i] * m_DampState[i];
        }
        // The 4 x 4 Hadamard matrix over 2: lossless, every line feeds every other.
        const float a = fed[0] + fed[1], b = fed[0] - fed[1], c = fed[2] + fed[3], e = fed[2] - fed[3];
        const float mixed[kLines] = {0.5f * (a + c), 0.5f * (b + e), 0.5f * (a - c), 0.5f * (b - e)};
        for (int i = 0; i < kLines; ++i) {
            m_Lines[i].data[m_LineAt[i]] = diffused + mixed[i];
            Advance(m_LineAt[i], m_Lines[i].capacity);
        }

        float* target = out + size_t(f) * size_t(channels);
        for (int ch = 0; ch < channels; ++ch) {
            const float* signs = kOutputSigns[ch & 1];
            const float lateOut = signs[0] * taps[0] + signs[1] * taps[1] + signs[2] * taps[2] + signs[3] * taps[3];
            const float wet = wetEarly * early + wetLate * lateOut;
            if constexpr (kAccumulate)
                target[ch] += wet;
            else
                target[ch] = dryGain * frame[ch] + wet;
        }
    }
}

void ReverbCore::Process(const float* in, float inputGain, float* out, float dryGain, unsigned length, int channels,
                         bool accumulate)
{
    if (!m_Configured || !m_PreDelay.data || channels <= 0)
        return;
    if (accumulate)
        Run<true>(in, inputGain, out, dryGain, length, channels);
    else
        Run<false>(in, inputGain, out, dryGain, length, channels);
}

// ---- 3D reverbs

// Listener 0's weight in each active reverb: full inside its min distance, falling linearly to none at its max;
// weights that sum above 1 are scaled down to sum to 1. Main thread, under the lock.
void Kit::WeighReverbs(SystemImpl& system)
{
    float total = 0.0f;
    for (ReverbImpl* reverb : system.reverbs) {
        reverb->weight = 0.0f;
        if (!reverb->active)
            continue;
        const Vector offset = Minus(system.listenerPosition, reverb->position);
        const float distance = std::sqrt(Dot(offset, offset));
        if (!std::isfinite(distance))
            continue;
        if (distance <= reverb->minDistance)
            reverb->weight = 1.0f;
        else if (distance < reverb->maxDistance)
            reverb->weight = (reverb->maxDistance - distance) / (reverb->maxDistance - reverb->minDistance);
        total += reverb->weight;
    }
    if (total > 1.0f)
        for (ReverbImpl* reverb : system.reverbs)
            reverb->weight /= total;
}

void Kit::AnnounceReverbs(SystemImpl& system)
{
    for (ReverbImpl* reverb : system.reverbs) {
        // Told once it has both turned active and been given properties: as it will sound.
        if (!reverb->active || reverb->announced || !reverb->propertiesSet)
            continue;
        reverb->announced = true;
        const ReverbProperties& p = reverb->properties;
        Print("AudioKit: 3D reverb %d active at (%.2f, %.2f, %.2f), %.2f to %.2f m, room %d mB, decay %.2f s",
              reverb->index, double(reverb->position.x), double(reverb->position.y), double(reverb->position.z),
              double(reverb->minDistance), double(reverb->maxDistance), p.room, double(p.decayTime));
    }
}

// The send buffer of this block (the channels add into it) and last block's, which the reverbs hear.
float* Kit::ReverbSends(SystemImpl& system, bool current)
{
    return system.reverbSends[current ? system.sendsCurrent : 1 - system.sendsCurrent].data();
}

// A send buffer is all zeros unless it was written: only a written one is cleared before it is used again.
void Kit::BeginReverbBlock(SystemImpl& system, unsigned length, int channels)
{
    const size_t floats = size_t(length) * size_t(channels);
    system.sendsCurrent = 1 - system.sendsCurrent;
    for (int i = 0; i < 2; ++i)
        if (system.reverbSends[i].size() != floats) {
            system.reverbSends[i].assign(floats, 0.0f);
            system.sendsWritten[i] = false;
        }
    const int current = system.sendsCurrent;
    if (system.sendsWritten[current])
        std::fill(system.reverbSends[current].begin(), system.reverbSends[current].end(), 0.0f);
    // Sends are gathered only while some reverb would hear them.
    system.sendsWanted = false;
    for (const ReverbImpl* reverb : system.reverbs)
        system.sendsWanted = system.sendsWanted || reverb->weight > 0.0f;
    system.sendsWritten[current] = system.sendsWanted;
    system.sendsHeardBy = nullptr;
    const UnitImpl* unit = system.reverbUnit;
    // The graph has no loops; the bound only keeps a broken one from hanging the mix.
    for (int step = 0; unit && !unit->outputs.empty() && step < 256; ++step) {
        unit = unit->outputs[0];
        if (unit->kind == UnitKind::Head) {
            system.sendsHeardBy = unit->group;
            break;
        }
    }
}

// What the reverbs hear of a channel's send: the volume, gain and mute of each of its groups that the bus's own
// output does not pass, as its dry output gets them on its way up.
float Kit::SendLevel(const SystemImpl& system, const ChannelImpl& channel)
{
    float level = channel.reverbSend;
    int depth = 0;
    for (const GroupImpl* group = channel.group; group && group != system.sendsHeardBy && depth < 256;
         group = group->parent, ++depth)
        level *= group->mute ? 0.0f : group->volume * group->gain;
    return level;
}

// Whether the bus has anything to give this block: some active reverb heard sends or still rings.
bool Kit::ReverbsSound(const SystemImpl& system)
{
    for (const ReverbImpl* reverb : system.reverbs)
        if (reverb->active && (reverb->weight > 0.0f || !reverb->core.IsQuiet()))
            return true;
    return false;
}

// The bus unit: every active reverb's output of last block's sends, by its weight. Under the lock.
void Kit::RenderReverbs(SystemImpl& system, float* out, unsigned length, int channels)
{
    const size_t floats = size_t(length) * size_t(channels);
    if (system.reverbSends[0].size() != floats)
        return;
    const float* sends = ReverbSends(system, false);
    const int rate = EffectiveRate(system);
    for (ReverbImpl* reverb : system.reverbs) {
        if (!reverb->active || (reverb->weight == 0.0f && reverb->core.IsQuiet()))
            continue;
        if (reverb->core.Configure(SettingsFromProperties(reverb->properties), rate))
            reverb->core.Process(sends, reverb->weight, out, 0.0f, length, channels, true);
    }
}

Result System::createReverb(Reverb** reverb)
{
    KIT_ENTER("System::createReverb");
    if (!reverb)
        return kErrInvalidParam;
    *reverb = nullptr;
    SystemImpl& self = Impl(this);
    ReverbImpl* created = KitNew<ReverbImpl>("Reverb3D");
    if (!created)
        return kErrMemory;
    created->index = self.nextReverbIndex++;
    self.reverbs.push_back(created);
    *reverb = created;
    return kOK;
}

Result Reverb::release()
{
    KIT_ENTER("Reverb::release", "%d", Impl(this).index);
    if (Kit::s_System)
        Kit::Unlink(Kit::s_System->reverbs, &Impl(this));
    KitDelete(&Impl(this));
    return kOK;
}

Result Reverb::set3DAttributes(const Vector* position, float minDistance, float maxDistance)
{
    KIT_ENTER("Reverb::set3DAttributes", "%d %g %g", Impl(this).index, double(minDistance), double(maxDistance));
    if (std::isnan(minDistance) || std::isnan(maxDistance))
        return kErrInvalidParam;
    ReverbImpl& self = Impl(this);
    if (position)
        self.position = *position;
    self.minDistance = std::max(minDistance, 0.0f);
    self.maxDistance = std::max(maxDistance, self.minDistance);
    return kOK;
}

Result Reverb::get3DAttributes(Vector* position, float* minDistance, float* maxDistance)
{
    KIT_ENTER("Reverb::get3DAttributes", "%d", Impl(this).index);
    const ReverbImpl& self = Impl(this);
    if (position)
        *position = self.position;
    if (minDistance)
        *minDistance = self.minDistance;
    if (maxDistance)
        *maxDistance = self.maxDistance;
    return kOK;
}

Result Reverb::setProperties(const ReverbProperties* properties)
{
    KIT_ENTER("Reverb::setProperties", "%d %d", Impl(this).index, properties ? properties->room : 0);
    if (!properties)
        return kErrInvalidParam;
    Impl(this).properties = *properties;
    Impl(this).propertiesSet = true;
    return kOK;
}

Result Reverb::getProperties(ReverbProperties* properties)
{
    KIT_ENTER("Reverb::getProperties", "%d", Impl(this).index);
    if (!properties)
        return kErrInvalidParam;
    *properties = Impl(this).properties;
    return kOK;
}

Result Reverb::setActive(bool active)
{
    KIT_ENTER("Reverb::setActive", "%d %d", Impl(this).index, active ? 1 : 0);
    ReverbImpl& self = Impl(this);
    if (active && !self.active)
        self.announced = false;
    self.active = active;
    if (!active)
        self.weight = 0.0f;
    return kOK;
}

Result Reverb::getActive(bool* active)
{
    KIT_ENTER("Reverb::getActive", "%d", Impl(this).index);
    if (!active)
        return kErrInvalidParam;
    *active = Impl(this).active;
    return kOK;
}

Result Reverb::setUserData(void* data)
{
    KIT_ENTER("Reverb::setUserData", "%d", Impl(this).index);
    Impl(this).userData = data;
    return kOK;
}

Result Reverb::getUserData(void** data)
{
    KIT_ENTER("Reverb::getUserData", "%d", Impl(this).index);
    if (!data)
        return kErrInvalidParam;
    *data = Impl(this).userData;
    return kOK;
}

} // namespace AudioKit
