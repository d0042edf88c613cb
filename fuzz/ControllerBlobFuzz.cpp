// Stored controller constants come from bundles: read the bytes as a controller constant in either byte order and
// through the type-tree reader, also with its states and nodes marked as older layouts (so their conversions run),
// and as a version-2 state with leaf infos. A controller the load check accepts is walked through every index it
// checked, copied into one block (which it must still accept), and written and read back, which must give the same
// records.
#include "Runtime/Animation/Evaluation/Blob/BlobBuilder.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerConstant.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerValidation.h"
#include "Runtime/Animation/Evaluation/Tests/Support/BlobStreams.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace animation;

namespace {
constexpr uint32_t kClipCount = 8;

// A state of layout version 2: its fields and the leaf infos that name its clips.
struct StoredOldState
{
    static const char* GetTypeString() { return "StateConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        state->Transfer(transfer);
        transfer.SetVersion(2);
        TransferBlobArray(transfer, leafInfos->m_Array, leafInfos->m_Count, "m_LeafInfoArray");
    }
    StateConstant* state = nullptr;
    LeafInfoArray* leafInfos = nullptr;
};

// Every index the load check vouches for, followed once.
void WalkController(const ControllerConstant& constant)
{
    uint64_t sink = 0;
    for (uint32_t layer = 0; layer < constant.m_LayerCount; ++layer) {
        const LayerConstant& l = *constant.m_LayerArray[layer];
        const StateMachineConstant& machine = *constant.m_StateMachineArray[l.m_StateMachineIndex];
        for (uint32_t state = 0; state < machine.m_StateConstantCount; ++state) {
            const StateConstant& s = *machine.m_StateConstantArray[state];
            const int32_t tree = s.m_BlendTreeConstantIndexArray[l.m_StateMachineMotionSetIndex];
            if (tree >= 0) {
                const BlendTreeConstant& t = *s.m_BlendTreeConstantArray[uint32_t(tree)];
                for (uint32_t node = 0; node < t.m_NodeCount; ++node) {
                    const BlendTreeNodeConstant& n = *t.m_NodeArray[node];
                    for (uint32_t child = 0; child < n.m_ChildCount; ++child)
                        sink += t.m_NodeArray[n.m_ChildIndices[child]]->m_ClipID;
                }
            }
            for (uint32_t transition = 0; transition < s.m_TransitionConstantCount; ++transition) {
                const uint32_t destination = s.m_TransitionConstantArray[transition]->m_DestinationState;
                if (destination < kSelectorStateBase)
                    sink += machine.m_StateConstantArray[destination]->m_NameID;
                else if (destination != kNoDestination)
                    sink += machine.m_SelectorStateConstantArray[destination - kSelectorStateBase]->m_FullPathID;
            }
        }
        if (machine.m_StateConstantCount > 0)
            sink += machine.m_StateConstantArray[machine.m_DefaultState]->m_FullPathID;
    }
    volatile uint64_t keep = sink;
    (void)keep;
}

void CheckAccepted(ControllerConstant& read, CountingBlobAllocator& allocator)
{
    if (!ValidateControllerConstant(read, kClipCount))
        return;
    WalkController(read);
    size_t size = 0;
    if (ControllerConstant* copy = CopyBlob(read, allocator, size)) {
        if (!ValidateControllerConstant(*copy, kClipCount))
            __builtin_trap();
        WalkController(*copy);
    }
    // Writing gives null targets their default records first; what was written reads back record for record.
    const dynamic_array<uint8_t> written = WriteBlobRecord(read, &allocator, false);
    const dynamic_array<uint8_t> expected = BlobImage(read);
    ControllerConstant* again = NewBlobElements<ControllerConstant>(allocator, 1);
    if (!again)
        return;
    ReadBlobRecord(written, BlobReader::kNative, *again, &allocator);
    if (!SameBlobBytes(expected, BlobImage(*again)) || !ValidateControllerConstant(*again, kClipCount))
        __builtin_trap();
}

// The layout versions the tree gives every state and every blend-tree node; 0 keeps the current one.
void ReadController(const dynamic_array<uint8_t>& bytes, BlobReader kind, int16_t stateVersion, int16_t nodeVersion)
{
    CountingBlobAllocator allocator;
    ControllerConstant* read = NewBlobElements<ControllerConstant>(allocator, 1);
    if (!read)
        return;
    if (stateVersion > 0 || nodeVersion > 0) {
        ControllerConstant layout;
        TypeTree tree = BlobRecordTree(layout);
        for (size_t index = 0; index < tree.Nodes().size(); ++index) {
            const char* type = TypeTreeIterator(&tree, index).Type();
            if (stateVersion > 0 && std::strcmp(type, "StateConstant") == 0)
                tree.Nodes()[index].m_Version = stateVersion;
            if (nodeVersion > 0 && std::strcmp(type, "BlendTreeNodeConstant") == 0)
                tree.Nodes()[index].m_Version = nodeVersion;
        }
        ReadBlobRecordWithTree(bytes, tree, *read, &allocator);
    } else {
        ReadBlobRecord(bytes, kind, *read, &allocator);
    }
    CheckAccepted(*read, allocator);
}

void ReadOldState(const dynamic_array<uint8_t>& bytes)
{
    CountingBlobAllocator allocator;
    StateConstant* state = NewBlobElements<StateConstant>(allocator, 1);
    if (!state)
        return;
    StateConstant stateLayout;
    LeafInfoArray leafInfoLayout;
    StoredOldState layout{&stateLayout, &leafInfoLayout};
    ReadBlobRecordWithTree(bytes, BlobRecordTree(layout), *state, &allocator);
    uint64_t sink = 0;
    for (uint32_t tree = 0; tree < state->m_BlendTreeConstantCount && !state->m_BlendTreeConstantArray.IsNull(); ++tree)
        if (const BlendTreeConstant* t = state->m_BlendTreeConstantArray[tree].Get())
            if (ValidateBlendTreeConstant(*t, kClipCount))
                for (uint32_t node = 0; node < t->m_NodeCount; ++node)
                    sink += t->m_NodeArray[node]->m_ClipID;
    volatile uint64_t keep = sink;
    (void)keep;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes;
    bytes.assign(data, data + size);
    for (BlobReader kind : kBlobReaders)
        ReadController(bytes, kind, 0, 0);
    ReadController(bytes, BlobReader::kTypeTree, 1, 1);
    ReadController(bytes, BlobReader::kTypeTree, 2, 0);
    ReadOldState(bytes);
    return 0;
}
