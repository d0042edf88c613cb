#pragma once

#include "Runtime/Occlusion/OcclusionShadowCuller.h"

#include <memory>
#include <new>

// An initialised shadow-caster culler in 16-aligned heap memory.
struct CullerDeleter
{
    void operator()(ShadowCasterCuller* culler) const { ::operator delete(culler, std::align_val_t(16)); }
};
using CullerPtr = std::unique_ptr<ShadowCasterCuller, CullerDeleter>;

inline CullerPtr NewCuller()
{
    CullerPtr culler(
        static_cast<ShadowCasterCuller*>(::operator new(sizeof(ShadowCasterCuller), std::align_val_t(16))));
    InitShadowCasterCuller(culler.get());
    return culler;
}
