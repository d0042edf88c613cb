#pragma once

// What the collection of unreferenced assets hands to the reference callbacks of engine-event registry 7:
// whatever a callback marks is kept.
class UnusedAssetCollector
{
public:
    virtual ~UnusedAssetCollector() = default;
    // 0 is ignored.
    virtual void MarkInstanceID(int instanceID) = 0;
};
