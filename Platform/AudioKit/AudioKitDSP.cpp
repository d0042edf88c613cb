// DSP units and the graph they make: connections, rendering block by block, the units' own calls, and what a
// group keeps of its output (wave data and spectrum).
#include "Platform/AudioKit/AudioKitObjects.h"

#include <cmath>
#include <complex>
#include <cstring>

namespace AudioKit {

UnitImpl* Kit::NewUnit(UnitKind kind, const char* name)
{
    UnitImpl* unit = KitNew<UnitImpl>(std::string("DSP ") + name);
    if (!unit)
        return nullptr;
    unit->kind = kind;
    CopyName(unit->name, sizeof(unit->name), name);
    unit->state.instance = unit;
    return unit;
}

bool Kit::Reaches(UnitImpl* from, UnitImpl* target)
{
    if (from == target)
        return true;
    for (UnitImpl* input : from->inputs)
        if (Reaches(input, target))
            return true;
    return false;
}

bool Kit::Connect(UnitImpl* unit, UnitImpl* input)
{
    // A loop would make the mix recurse without end.
    if (Reaches(input, unit))
        return false;
    unit->inputs.push_back(input);
    input->outputs.push_back(unit);
    return true;
}

void Kit::DisconnectAll(UnitImpl* unit, bool inputs, bool outputs)
{
    if (inputs) {
        for (UnitImpl* input : unit->inputs)
            Unlink(input->outputs, unit);
        unit->inputs.clear();
        for (ConnectionImpl* link : unit->links)
            KitDelete(link);
        unit->links.clear();
    }
    if (outputs) {
        for (UnitImpl* output : unit->outputs) {
            Unlink(output->inputs, unit);
            DropLink(output, unit);
        }
        unit->outputs.clear();
    }
}

ConnectionImpl* Kit::Link(UnitImpl* output, UnitImpl* input)
{
    if (std::find(output->inputs.begin(), output->inputs.end(), input) == output->inputs.end())
        return nullptr;
    for (ConnectionImpl* link : output->links)
        if (link->input == input)
            return link;
    ConnectionImpl* link = KitNew<ConnectionImpl>("DSPConnection");
    if (!link)
        return nullptr;
    link->output = output;
    link->input = input;
    output->links.push_back(link);
    return link;
}

void Kit::DropLink(UnitImpl* output, UnitImpl* input)
{
    for (size_t at = 0; at < output->links.size(); ++at)
        if (output->links[at]->input == input) {
            KitDelete(output->links[at]);
            output->links.erase(output->links.begin() + std::ptrdiff_t(at));
            return;
        }
}

float Kit::MixOf(const UnitImpl& output, const UnitImpl* input)
{
    for (const ConnectionImpl* link : output.links)
        if (link->input == input)
            return link->mix;
    return 1.0f;
}

// Units made by createDSP or createDSPByType: the ones callers may move, play and release.
bool Kit::IsEffect(const UnitImpl& unit)
{
    return unit.kind == UnitKind::Custom || unit.kind == UnitKind::BuiltIn;
}

// Takes a unit out of its chain, which closes over the gap, and off any channel playing it.
void Kit::Detach(UnitImpl& unit)
{
    KitVector<UnitImpl*> inputs = unit.inputs;
    KitVector<UnitImpl*> outputs = unit.outputs;
    DisconnectAll(&unit, true, true);
    for (UnitImpl* output : outputs)
        for (UnitImpl* input : inputs)
            Connect(output, input);
    if (s_System)
        for (ChannelImpl* channel : s_System->channels)
            if (channel->dsp == &unit)
                channel->dsp = nullptr;
}

void Kit::FreeUnit(UnitImpl* unit)
{
    if (!unit)
        return;
    DisconnectAll(unit, true, true);
    if (unit->kind == UnitKind::Custom && unit->description.release)
        unit->description.release(&unit->state);
    KitDelete(unit->effect);
    KitFree(unit->buffer, kMemoryDSPBuffer);
    KitFree(unit->scratch, kMemoryDSPBuffer);
    KitDelete(unit);
}

bool Kit::EnsureBuffers(UnitImpl* unit, size_t floats)
{
    if (unit->bufferFloats >= floats)
        return true;
    void* buffer = KitReallocate(unit->buffer, floats * sizeof(float), kMemoryDSPBuffer);
    if (!buffer)
        return false;
    unit->buffer = static_cast<float*>(buffer);
    void* scratch = KitReallocate(unit->scratch, floats * sizeof(float), kMemoryDSPBuffer);
    if (!scratch)
        return false;
    unit->scratch = static_cast<float*>(scratch);
    unit->bufferFloats = floats;
    return true;
}

// Keeps a group's newest output frames for getWaveData and getSpectrum.
void Kit::KeepWave(GroupImpl& group, const float* block, unsigned length, int channels)
{
    const size_t ring = size_t(kWaveFrames) * size_t(channels);
    if (group.waveChannels != channels || group.wave.size() != ring) {
        group.wave.assign(ring, 0.0f);
        group.waveChannels = channels;
        group.waveNext = 0;
    }
    size_t floats = size_t(length) * size_t(channels);
    if (floats > ring) {
        block += floats - ring;
        floats = ring;
    }
    const size_t first = std::min(floats, ring - group.waveNext);
    std::memcpy(group.wave.data() + group.waveNext, block, first * sizeof(float));
    std::memcpy(group.wave.data(), block + first, (floats - first) * sizeof(float));
    group.waveNext = (group.waveNext + floats) % ring;
}

// The newest `count` kept samples of one output channel, oldest first; zeros for what was not kept.
void Kit::ReadWave(GroupImpl& group, float* out, int count, int channel)
{
    std::fill(out, out + count, 0.0f);
    group.keepWave = true;
    const int channels = group.waveChannels;
    if (channels <= 0 || channel >= channels)
        return;
    const size_t newest = group.waveNext / size_t(channels);
    for (int i = 0; i < count; ++i) {
        const size_t frame = (newest + size_t(kWaveFrames) - size_t(count) + size_t(i)) % size_t(kWaveFrames);
        out[i] = group.wave[frame * size_t(channels) + size_t(channel)];
    }
}

// Renders the unit's output: the sum of its inputs, then its own processing. A unit with one input that
// feeds nothing else works on that input's buffer instead of copying it.
float* Kit::Render(UnitImpl* unit, unsigned length, int channels)
{
    const size_t floats = size_t(length) * channels;
    if (!EnsureBuffers(unit, floats))
        return nullptr;
    if (!unit->active) {
        std::memset(unit->buffer, 0, floats * sizeof(float));
        unit->silent = true;
        return unit->buffer;
    }
    // A second output pulling in the same block gets the first pull's block.
    const uint64_t block = s_System ? s_System->blocksMixed : UINT64_MAX;
    const bool shared = unit->outputs.size() > 1 && block != UINT64_MAX;
    if (shared && unit->renderedBlock == block)
        return unit->rendered;
    float* rendered = RenderOnce(unit, length, channels);
    if (shared) {
        unit->renderedBlock = block;
        unit->rendered = rendered;
    }
    return rendered;
}

float* Kit::RenderOnce(UnitImpl* unit, unsigned length, int channels)
{
    const size_t floats = size_t(length) * channels;
    float* buffer = nullptr;
    if (unit->inputs.size() == 1 && unit->inputs[0]->kind != UnitKind::Voice && unit->inputs[0]->outputs.size() == 1 &&
        MixOf(*unit, unit->inputs[0]) == 1.0f) {
        buffer = Render(unit->inputs[0], length, channels);
        unit->silent = unit->inputs[0]->silent;
    } else {
        buffer = unit->buffer;
        // The first input to write anything writes the whole block: no clearing pass before it.
        bool written = false;
        for (UnitImpl* input : unit->inputs)
            written |= AddInto(input, buffer, length, channels, !written, MixOf(*unit, input));
        if (!written)
            std::memset(buffer, 0, floats * sizeof(float));
        unit->silent = !written;
    }
    if (!buffer || unit->bypass)
        return buffer;
    // An effect may sound from silence (a tail, a script that writes): what it gives counts as sound.
    const bool processes = (unit->kind == UnitKind::Custom && unit->description.read) ||
                           unit->kind == UnitKind::BuiltIn || unit->kind == UnitKind::Reverb;
    if (processes)
        unit->silent = false;
    if (unit->kind == UnitKind::Head) {
        const float volume = unit->group->mute ? 0.0f : unit->group->volume;
        if (volume != 1.0f)
            for (size_t i = 0; i < floats; ++i)
                buffer[i] *= volume;
        if (unit->group->keepWave)
            KeepWave(*unit->group, buffer, length, channels);
    } else if (unit->kind == UnitKind::Custom && unit->description.read) {
        // The input stays as it was when the effect fails.
        if (unit->description.read(&unit->state, buffer, unit->scratch, length, channels, channels) == kOK)
            return unit->scratch;
    } else if (unit->kind == UnitKind::BuiltIn) {
        RunBuiltIn(*unit, buffer, length, channels);
    } else if (unit->kind == UnitKind::Reverb && s_System) {
        RenderReverbs(*s_System, buffer, length, channels);
    }
    return buffer;
}

// Adds the unit's output into out, or with `overwrite` writes it there; false when nothing was written.
bool Kit::AddInto(UnitImpl* unit, float* out, unsigned length, int channels, bool overwrite, float mix)
{
    if (mix == 0.0f)
        return false;
    if (unit->kind == UnitKind::Voice)
        return !unit->bypass && AddVoice(*unit->channel, out, length, channels, overwrite);
    // A silent reverb bus adds nothing: no pass over the block for it.
    if (!unit->active || (unit->kind == UnitKind::Reverb && !(s_System && ReverbsSound(*s_System))))
        return false;
    const float* rendered = Render(unit, length, channels);
    // Nothing sounded below it: no pass over the block for zeros.
    if (!rendered || unit->silent)
        return false;
    const size_t floats = size_t(length) * channels;
    if (mix != 1.0f) {
        for (size_t i = 0; i < floats; ++i)
            out[i] = (overwrite ? 0.0f : out[i]) + rendered[i] * mix;
        return true;
    }
    if (overwrite) {
        std::memcpy(out, rendered, floats * sizeof(float));
        return true;
    }
    for (size_t i = 0; i < floats; ++i)
        out[i] += rendered[i];
    return true;
}

Result System::createDSP(const DSPDescription* description, DSP** dsp)
{
    KIT_ENTER("System::createDSP", "%s", description ? description->name : "");
    if (!dsp || !description)
        return kErrInvalidParam;
    *dsp = nullptr;
    char name[33] = {};
    std::memcpy(name, description->name, sizeof(description->name));
    UnitImpl* unit = Kit::NewUnit(UnitKind::Custom, name);
    if (!unit)
        return kErrMemory;
    unit->description = *description;
    unit->userData = description->userdata;
    if (description->create) {
        const int result = description->create(&unit->state);
        if (result != kOK) {
            unit->description.release = nullptr; // never created: nothing to release
            Kit::FreeUnit(unit);
            return static_cast<Result>(result);
        }
    }
    *dsp = unit;
    return kOK;
}

Result DSP::release()
{
    KIT_ENTER("DSP::release", "%s", Impl(this).name);
    UnitImpl& self = Impl(this);
    if (!Kit::IsEffect(self))
        return kErrInvalidParam;
    // A unit inside a chain leaves its inputs to its outputs.
    Kit::Detach(self);
    Kit::FreeUnit(&self);
    return kOK;
}

Result DSP::remove()
{
    KIT_ENTER("DSP::remove", "%s", Impl(this).name);
    if (!Kit::IsEffect(Impl(this)))
        return kErrInvalidParam;
    Kit::Detach(Impl(this));
    return kOK;
}

Result DSP::addInput(DSP* input, DSPConnection** connection)
{
    KIT_ENTER("DSP::addInput", "%s %s", Impl(this).name, input ? Impl(input).name : "");
    if (connection)
        *connection = nullptr;
    if (!input)
        return kErrInvalidParam;
    if (!Kit::Connect(&Impl(this), &Impl(input)))
        return kErrInvalidParam;
    if (connection && !(*connection = Kit::Link(&Impl(this), &Impl(input))))
        return kErrMemory;
    return kOK;
}

Result DSP::disconnectAll(bool inputs, bool outputs)
{
    KIT_ENTER("DSP::disconnectAll", "%s %d %d", Impl(this).name, inputs ? 1 : 0, outputs ? 1 : 0);
    Kit::DisconnectAll(&Impl(this), inputs, outputs);
    return kOK;
}

Result DSP::getNumInputs(int* count)
{
    KIT_ENTER("DSP::getNumInputs", "%s", Impl(this).name);
    if (count)
        *count = static_cast<int>(Impl(this).inputs.size());
    return kOK;
}

Result DSP::getNumOutputs(int* count)
{
    KIT_ENTER("DSP::getNumOutputs", "%s", Impl(this).name);
    if (count)
        *count = static_cast<int>(Impl(this).outputs.size());
    return kOK;
}

Result DSP::getInput(int index, DSP** input, DSPConnection** connection)
{
    KIT_ENTER("DSP::getInput", "%s %d", Impl(this).name, index);
    const auto& inputs = Impl(this).inputs;
    if (!input || index < 0 || size_t(index) >= inputs.size())
        return kErrInvalidParam;
    *input = inputs[size_t(index)];
    if (connection && !(*connection = Kit::Link(&Impl(this), inputs[size_t(index)])))
        return kErrMemory;
    return kOK;
}

Result DSP::getOutput(int index, DSP** output, DSPConnection** connection)
{
    KIT_ENTER("DSP::getOutput", "%s %d", Impl(this).name, index);
    const auto& outputs = Impl(this).outputs;
    if (!output || index < 0 || size_t(index) >= outputs.size())
        return kErrInvalidParam;
    *output = outputs[size_t(index)];
    if (connection && !(*connection = Kit::Link(outputs[size_t(index)], &Impl(this))))
        return kErrMemory;
    return kOK;
}

Result DSP::getSystemObject(System** system)
{
    KIT_ENTER("DSP::getSystemObject", "%s", Impl(this).name);
    if (!system)
        return kErrInvalidParam;
    *system = Kit::s_System;
    return Kit::s_System ? kOK : kErrUninitialized;
}

Result DSPConnection::setMix(float mix)
{
    KIT_ENTER("DSPConnection::setMix", "%s %g", Impl(this).input->name, static_cast<double>(mix));
    if (std::isnan(mix))
        return kErrInvalidParam;
    Impl(this).mix = std::clamp(mix, 0.0f, 1000.0f);
    return kOK;
}

Result DSPConnection::getMix(float* mix)
{
    KIT_ENTER("DSPConnection::getMix", "%s", Impl(this).input->name);
    if (mix)
        *mix = Impl(this).mix;
    return kOK;
}

Result DSPConnection::getInput(DSP** input)
{
    KIT_ENTER("DSPConnection::getInput");
    if (!input)
        return kErrInvalidParam;
    *input = Impl(this).input;
    return kOK;
}

Result DSPConnection::getOutput(DSP** output)
{
    KIT_ENTER("DSPConnection::getOutput");
    if (!output)
        return kErrInvalidParam;
    *output = Impl(this).output;
    return kOK;
}

// A unit's switch: set, and read back (a null out-pointer reads nothing).
#define DSP_FLAG(setter, getter, field)                                                                                \
    Result DSP::setter(bool value)                                                                                     \
    {                                                                                                                  \
        KIT_ENTER("DSP::" #setter, "%s %d", Impl(this).name, value ? 1 : 0);                                           \
        Impl(this).field = value;                                                                                      \
        return kOK;                                                                                                    \
    }                                                                                                                  \
    Result DSP::getter(bool* value)                                                                                    \
    {                                                                                                                  \
        KIT_ENTER("DSP::" #getter, "%s", Impl(this).name);                                                             \
        if (value)                                                                                                     \
            *value = Impl(this).field;                                                                                 \
        return kOK;                                                                                                    \
    }
DSP_FLAG(setBypass, getBypass, bypass)
DSP_FLAG(setActive, getActive, active)

Result DSP::reset()
{
    KIT_ENTER("DSP::reset", "%s", Impl(this).name);
    UnitImpl& self = Impl(this);
    if (self.kind == UnitKind::Custom && self.description.reset)
        return static_cast<Result>(self.description.reset(&self.state));
    if (self.effect)
        self.effect->Reset();
    return kOK;
}

Result DSP::setParameter(int index, float value)
{
    KIT_ENTER("DSP::setParameter", "%s %d %g", Impl(this).name, index, static_cast<double>(value));
    UnitImpl& self = Impl(this);
    if (self.builtIn)
        return Kit::SetBuiltInParameter(self, index, value);
    if (self.kind != UnitKind::Custom || index < 0 || index >= self.description.numparameters)
        return kErrInvalidParam;
    return self.description.setparameter ? static_cast<Result>(self.description.setparameter(&self.state, index, value))
                                         : kOK;
}

Result DSP::getParameter(int index, float* value, char* valueText, int valueTextLength)
{
    KIT_ENTER("DSP::getParameter", "%s %d", Impl(this).name, index);
    UnitImpl& self = Impl(this);
    if (self.builtIn)
        return Kit::GetBuiltInParameter(self, index, value, valueText, valueTextLength);
    if (self.kind != UnitKind::Custom || index < 0 || index >= self.description.numparameters)
        return kErrInvalidParam;
    return self.description.getparameter
               ? static_cast<Result>(self.description.getparameter(&self.state, index, value, valueText))
               : kOK;
}

Result DSP::getInfo(char* name, unsigned* version, int* channels, int* configWidth, int* configHeight)
{
    KIT_ENTER("DSP::getInfo", "%s", Impl(this).name);
    UnitImpl& self = Impl(this);
    if (name)
        CopyName(name, 32, self.name);
    if (version)
        *version = self.description.version;
    if (channels)
        *channels = self.description.channels;
    if (configWidth)
        *configWidth = 0;
    if (configHeight)
        *configHeight = 0;
    return kOK;
}

Result DSP::setUserData(void* data)
{
    KIT_ENTER("DSP::setUserData", "%s", Impl(this).name);
    Impl(this).userData = data;
    return kOK;
}

Result DSP::getUserData(void** data)
{
    KIT_ENTER("DSP::getUserData", "%s", Impl(this).name);
    if (!data)
        return kErrInvalidParam;
    *data = Impl(this).userData;
    return kOK;
}

Result ChannelGroup::getWaveData(float* wave, int count, int channelOffset)
{
    KIT_ENTER("ChannelGroup::getWaveData", "%s %d %d", Impl(this).name, count, channelOffset);
    if (!wave || count <= 0 || count > kWaveFrames || channelOffset < 0 || channelOffset >= Kit::OutputChannels())
        return kErrInvalidParam;
    Kit::ReadWave(Impl(this), wave, count, channelOffset);
    return kOK;
}

namespace {
float Window(int type, size_t n, size_t size)
{
    const double x = size > 1 ? double(n) / double(size - 1) : 0.0;
    const double angle = 2.0 * double(kPi) * x;
    switch (type) {
    case kFFTWindowTriangle:
        return float(1.0 - std::fabs(2.0 * x - 1.0));
    case kFFTWindowHamming:
        return float(0.54 - 0.46 * std::cos(angle));
    case kFFTWindowHanning:
        return float(0.5 - 0.5 * std::cos(angle));
    case kFFTWindowBlackman:
        return float(0.42 - 0.5 * std::cos(angle) + 0.08 * std::cos(2 * angle));
    case kFFTWindowBlackmanHarris:
        return float(0.35875 - 0.48829 * std::cos(angle) + 0.14128 * std::cos(2 * angle) -
                     0.01168 * std::cos(3 * angle));
    default:
        return 1.0f;
    }
}

// In-place radix-2 transform; the size is a power of two.
void Transform(std::vector<std::complex<float>>& values)
{
    const size_t size = values.size();
    for (size_t i = 1, j = 0; i < size; ++i) {
        size_t bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(values[i], values[j]);
    }
    for (size_t length = 2; length <= size; length <<= 1) {
        const double angle = -2.0 * double(kPi) / double(length);
        const std::complex<float> step(float(std::cos(angle)), float(std::sin(angle)));
        for (size_t start = 0; start < size; start += length) {
            std::complex<float> turn(1.0f, 0.0f);
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<float> even = values[start + k];
                const std::complex<float> odd = values[start + k + length / 2] * turn;
                values[start + k] = even + odd;
                values[start + k + length / 2] = even - odd;
                turn *= step;
            }
        }
    }
}
} // namespace

Result ChannelGroup::getSpectrum(float* spectrum, int count, int channelOffset, int windowType)
{
    KIT_ENTER("ChannelGroup::getSpectrum", "%s %d %d %d", Impl(this).name, count, channelOffset, windowType);
    const bool powerOfTwo = count > 0 && (count & (count - 1)) == 0;
    if (!spectrum || !powerOfTwo || count < 64 || count > 8192 || channelOffset < 0 ||
        channelOffset >= Kit::OutputChannels() || windowType < 0 || windowType >= kFFTWindowMax)
        return kErrInvalidParam;
    const size_t size = size_t(count) * 2;
    std::vector<float> samples(size);
    Kit::ReadWave(Impl(this), samples.data(), int(size), channelOffset);
    std::vector<std::complex<float>> values(size);
    for (size_t n = 0; n < size; ++n)
        values[n] = samples[n] * Window(windowType, n, size);
    Transform(values);
    for (int k = 0; k < count; ++k)
        spectrum[k] = std::abs(values[size_t(k)]) * 2.0f / float(size);
    return kOK;
}

} // namespace AudioKit
