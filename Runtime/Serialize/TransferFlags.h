#pragma once

#include <cstdint>

// Bits of the flags word a caller sets for a whole transfer run; bits not named here pass through to the
// class routines untouched.
enum TransferFlags : uint32_t
{
    kNoTransferFlags = 0,
    // References are stored as m_FileID + m_PathID and mapped; without it m_FileID carries the instance ID.
    kSerializedFileRefs = 0x1,
    // The builder gives index -1 to nodes whose meta flags carry kNoIndexMetaFlag.
    kNoIndexForFlaggedFields = 0x20,
    kSwapByteOrder = 0x200,
    kCompareLayout = 0x2000,
    // Components neither write, read nor visit their m_GameObject reference.
    kSkipGameObject = 0x4000,
    kLoadModeOne = 0x800000,
    kBuiltinResourcesFile = 0x1000000,
};

// Per-field meta flags, stored in every type-tree node. Bits not named here are the class's own.
enum TransferMetaFlags : uint32_t
{
    kNoTransferMetaFlags = 0,
    // The reference is followed when dependencies are collected.
    kFollowReferenceMetaFlag = 0x40,
    kNoIndexMetaFlag = 0x1000,
    // The stream is padded to a multiple of 4 after this field.
    kAlignBytesFlag = 0x4000,
    // Some descendant is aligned, so the node can never be skipped by its fixed size.
    kAnyChildAlignsFlag = 0x8000,
    // The node of a small math value (vectors, quaternions); its component children inherit it.
    kSmallValueMetaFlag = 0x200000,
};
