#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"

class RenderingCommandBuffer;
struct ShaderPassContext;

// Camera events with lists of their own; the deferred points (4-9, 21, 22) keep lists that the forward path never
// runs.
constexpr int kCameraCommandBufferEventCount = 23;
// Light events: before and after the shadow map, before and after the screen-space shadow mask.
constexpr int kLightCommandBufferEventCount = 4;

// The command buffers a camera or a light runs at each of its event points, each list in order. Every entry holds
// a reference to its buffer.
class CommandBufferLists
{
public:
    explicit CommandBufferLists(int eventCount);
    // Duplicates every buffer (new buffers with a count of 1), so the copy shares none with the source.
    CommandBufferLists(const CommandBufferLists& other);
    CommandBufferLists& operator=(const CommandBufferLists&) = delete;
    // Drops every reference.
    ~CommandBufferLists();

    int GetEventCount() const { return m_EventCount; }
    bool IsValidEvent(int event) const { return event >= 0 && event < m_EventCount; }

    // A null buffer reports "A null command buffer was passed to Camera.AddCommandBuffer"; an event outside the
    // lists is refused (the script enums would never give one, but the value is a script's).
    void Add(int event, RenderingCommandBuffer* buffer);
    // Removes every occurrence, keeping the order of the others.
    void Remove(int event, RenderingCommandBuffer* buffer);
    void RemoveEvent(int event);
    void RemoveAll();
    const dynamic_array<RenderingCommandBuffer*>* Get(int event) const;
    int Count() const;
    void Execute(int event, ShaderPassContext& context) const;
    void ReleaseTemporaryTextures() const;

private:
    int m_EventCount;
    dynamic_array<RenderingCommandBuffer*>* m_Lists;
};
