#pragma once

#include <cstddef>
#include <vector>

// The rows of the audio module's main table, kept by the binding file of each family and joined in table order.
struct AudioBindingRow
{
    const char* name;
    const void* function;
};
struct AudioBindingRowSpan
{
    const AudioBindingRow* rows;
    size_t count;
};

extern const AudioBindingRow kAudioSettingsClipListenerRows[];
extern const size_t kAudioSettingsClipListenerRowCount;
extern const AudioBindingRow kAudioSourceRows[];
extern const size_t kAudioSourceRowCount;
extern const AudioBindingRow kAudioZoneFilterRows[];
extern const size_t kAudioZoneFilterRowCount;
extern const AudioBindingRow kMicrophoneRows[];
extern const size_t kMicrophoneRowCount;

std::vector<AudioBindingRowSpan> MainTableSpans();
