#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The commands of the threaded device: one per client operation that reaches the real device through the
// stream. This table is the contract between the client that writes a command, the worker that replays it and
// the tests that decode it; nothing else spells out a command's fields.
//
// A command in the stream is its id (one 32-bit word, an item of its own), then its fixed fields as one item
// (the header below), then the variable parts the decoder knows by id (GfxCommandTail). Header fields, in order:
//   w  one 32-bit word          b  a flag in the low byte of a word, the other bytes zero
//   f  a 32-bit float           M  a 4 x 4 float matrix (64 bytes)
//   p  a pointer or pointer-sized word (8 bytes: the fields that held 4-byte pointers widen)
//   r<n>  a plain record of n bytes copied as the device layer defines it, padded to 4
// Every field starts 4-aligned and is copied with memcpy, so a pointer may sit on any 4-byte boundary.

enum GfxCommandId : uint32_t
{
    kGfxCmdInvalidateState = 10001,
    kGfxCmdSetMaxBufferedFrames = 10003,
    kGfxCmdClear = 10004,
    kGfxCmdSetBackfaceFlip = 10005,
    kGfxCmdSetCullModeOverride = 10006,
    kGfxCmdSetFlipProjectionY = 10007,
    kGfxCmdRenderTargetBarrier = 10008,
    kGfxCmdCreateBlendState = 10009,
    kGfxCmdCreateStencilState = 10011,
    kGfxCmdCreateRasterState = 10012,
    kGfxCmdSetBlendState = 10013,
    kGfxCmdSetDepthState = 10014,
    kGfxCmdSetStencilState = 10015,
    kGfxCmdSetRasterState = 10016,
    kGfxCmdSetSRGBWrite = 10017,
    kGfxCmdSetWorldMatrix = 10018,
    kGfxCmdSetViewMatrix = 10019,
    kGfxCmdSetProjectionMatrix = 10020,
    kGfxCmdSetLODFade = 10021,
    kGfxCmdSetInvertedWinding = 10022,
    kGfxCmdSetViewport = 10023,
    kGfxCmdSetScissorRect = 10024,
    kGfxCmdDisableScissor = 10025,
    kGfxCmdSetTextures = 10026,
    kGfxCmdSetTextureParams = 10027,
    kGfxCmdSetPerDrawProperties = 10028,
    kGfxCmdSetPerDrawPropertiesCopied = 10029,
    kGfxCmdCreateGpuProgram = 10030,
    kGfxCmdSetShadersThreadable = 10031,
    kGfxCmdDeleteShaderSubProgram = 10032,
    kGfxCmdGetConstantBufferIndex = 10033,
    kGfxCmdFinishAllBufferFillJobs = 10034,
    kGfxCmdFinishBufferFillJob = 10035,
    kGfxCmdQueueBufferFillJobs = 10036,
    kGfxCmdQueueDynamicBufferFillJobs = 10037,
    kGfxCmdBeginBatchedDraw = 10038,
    kGfxCmdAddStaticBatchStats = 10039,
    kGfxCmdAppendBatchedMesh = 10040,
    kGfxCmdEndBatchedDraw = 10041,
    kGfxCmdAddDynamicBatchStats = 10042,
    kGfxCmdCountSetPassCall = 10043,
    kGfxCmdReleaseVertexData = 10044,
    kGfxCmdReleaseTextureData = 10045,
    kGfxCmdReleaseSharedJobData = 10046,
    kGfxCmdCreateGpuSkinningInfo = 10047,
    kGfxCmdDeleteGpuSkinningInfo = 10048,
    kGfxCmdUpdateSkinBonePoses = 10049,
    kGfxCmdSkinOnGpu = 10050,
    kGfxCmdCreateColorSurfacePlatform = 10051,
    kGfxCmdCreateDepthSurfacePlatform = 10052,
    kGfxCmdDestroyRenderSurfacePlatform = 10053,
    kGfxCmdDiscardContents = 10054,
    kGfxCmdSetRenderTargets = 10055,
    kGfxCmdResolveColorSurface = 10056,
    kGfxCmdResolveDepthIntoTexture = 10057,
    kGfxCmdSetRenderSurfaceHints = 10058,
    kGfxCmdRegisterNativeTexture = 10059,
    kGfxCmdUnregisterNativeTexture = 10060,
    kGfxCmdUploadTexture2D = 10061,
    kGfxCmdUploadTextureSubData2D = 10062,
    kGfxCmdUploadTextureCube = 10063,
    kGfxCmdUploadTexture3D = 10064,
    kGfxCmdDeleteTexture = 10065,
    kGfxCmdCreateSparseTexture = 10066,
    kGfxCmdUploadSparseTextureTile = 10067,
    kGfxCmdBeginFrame = 10068,
    kGfxCmdEndFrame = 10069,
    kGfxCmdPresentFrame = 10070,
    kGfxCmdFinishRendering = 10072,
    kGfxCmdInsertCPUFence = 10073,
    kGfxCmdImmediateVertex = 10074,
    kGfxCmdImmediateNormal = 10075,
    kGfxCmdImmediateColor = 10076,
    kGfxCmdImmediateTexCoordAll = 10077,
    kGfxCmdImmediateTexCoord = 10078,
    kGfxCmdImmediateBegin = 10079,
    kGfxCmdImmediateEnd = 10080,
    kGfxCmdCaptureScreenshot = 10081,
    kGfxCmdReadbackImage = 10082,
    kGfxCmdGrabIntoRenderTexture = 10083,
    kGfxCmdMakeContextCurrent = 10084,
    kGfxCmdResetFrameStats = 10085,
    kGfxCmdBeginFrameStats = 10086,
    kGfxCmdEndFrameStats = 10087,
    kGfxCmdSaveFrameStats = 10088,
    kGfxCmdRestoreFrameStats = 10089,
    kGfxCmdSynchronizeStats = 10090,
    kGfxCmdSetDepthBiasOverride = 10091,
    kGfxCmdSetWireframe = 10093,
    kGfxCmdQuitWorker = 10094,
    kGfxCmdCreateIndexBuffer = 10095,
    kGfxCmdCreateVertexBuffer = 10096,
    kGfxCmdDeleteBuffer = 10097,
    kGfxCmdUpdateBuffer = 10098,
    kGfxCmdEndBufferWrite = 10099,
    kGfxCmdGetVertexDeclaration = 10100,
    kGfxCmdDrawBufferRanges = 10101,
    kGfxCmdDynamicChunkSubmit = 10102,
    kGfxCmdDynamicChunkDraw = 10103,
    kGfxCmdResetDynamicGeometryForFrame = 10104,
    kGfxCmdCallDisplayList = 10105,
    kGfxCmdEndDisplayList = 10106,
    kGfxCmdAllocRenderSurface = 10113,
    kGfxCmdCopyRenderSurface = 10114,
    kGfxCmdFreeRenderSurface = 10115,
    kGfxCmdReleaseThreadOwnership = 10116,
    kGfxCmdAcquireThreadOwnership = 10117,
    kGfxCmdIssuePluginEvent = 10127,
    kGfxCmdIssuePluginEventCallback = 10128,
    kGfxCmdSetComputeBufferData = 10129,
    kGfxCmdGetComputeBufferData = 10130,
    kGfxCmdCopyComputeBufferCount = 10131,
    kGfxCmdSetRandomWriteTargetTexture = 10132,
    kGfxCmdSetRandomWriteTargetBuffer = 10133,
    kGfxCmdClearRandomWriteTargets = 10134,
    kGfxCmdCreateComputeProgram = 10135,
    kGfxCmdDestroyComputeProgram = 10136,
    kGfxCmdResolveComputeProgramResources = 10137,
    kGfxCmdCreateComputeConstantBuffers = 10138,
    kGfxCmdDestroyComputeConstantBuffers = 10139,
    kGfxCmdCreateComputeBuffer = 10140,
    kGfxCmdDestroyComputeBuffer = 10141,
    kGfxCmdUpdateComputeConstantBuffers = 10142,
    kGfxCmdForgetComputeBuffer = 10143,
    kGfxCmdUpdateComputeResources = 10144,
    kGfxCmdDispatchComputeProgram = 10145,
    kGfxCmdDrawNullGeometry = 10146,
    kGfxCmdDrawNullGeometryIndirect = 10147,
    kGfxCmdSetComputeProgramUniform = 10148,
    kGfxCmdDeleteGpuProgram = 10149,
    kGfxCmdSetStereoTarget = 10150,
    kGfxCmdRunVRDeviceEvent = 10151,
    kGfxCmdRunVRFrameSubmit = 10152,
    kGfxCmdRunVRPluginCall = 10153,
    kGfxCmdSetTextureName = 10156,
    kGfxCmdSetRenderSurfaceName = 10157,
    kGfxCmdSetBufferName = 10158,
    kGfxCmdSetGpuProgramName = 10159,
    kGfxCmdSetDisplayTarget = 10160,
    kGfxCmdProcessAsyncUploads = 10161,
    kGfxCmdWaitForAsyncUpload = 10162,
    kGfxCmdSetBackBufferSurfaces = 10163,
};

constexpr uint32_t kGfxCommandFirstId = 10001;
constexpr uint32_t kGfxCommandLastId = 10163;

// When the client writes the command instead of calling the real device.
enum GfxCommandGate : uint8_t
{
    kGfxGateQueueing = 0,    // S: while the client is queueing
    kGfxGateThreaded = 1,    // T: whenever the client was made threaded, even while it holds the device
    kGfxGateUnforwarded = 2, // U: unless the client is neither threaded nor queueing
    kGfxGateAlways = 3,      // -: display-list bookkeeping
};

// What surrounds the command: the client publishes right after it (P) and then waits for the reply (W); the
// worker releases the read position after replaying it (R).
enum GfxCommandSync : uint8_t
{
    kGfxSyncPublish = 1,
    kGfxSyncWait = 2,
    kGfxSyncRelease = 4,
};

// The variable part after the header; the decoder (GfxCommandStream.h) reads each one.
enum GfxCommandTail : uint8_t
{
    kGfxTailNone = 0,
    kGfxTailTextureBindings,  // header word 1 counts 12-byte texture bindings
    kGfxTailPropertySheet,    // header word 0 counts the bytes of a flat property sheet, always inline
    kGfxTailShaderParameters, // a parameter buffer (w count, bytes) per stage whose program pointer is set
    kGfxTailName,             // w length with the zero, then the bytes
    kGfxTailBlock,            // a data block; which header fields size it: GfxBlockFields
    kGfxTailStreamsAndRanges, // header word s stream records {p, w}, then header word r draw ranges
    kGfxTailChannelMapIfSet,  // the 36-byte channel map when the header's flag is set
    kGfxTailDisplayIfSet,     // the display word when byte 1 of the header's first word is set
    kGfxTailPointerList,      // header word 0 counts pointers (at most 16)
    kGfxTailComputeConstants, // n records {p, w, w, w}, w data size, then a piecewise block
    kGfxTailComputeResources, // four counted lists of {w, w}, {w}, {w, w}, {w, w}
    kGfxTailNotIssued,        // the client does not write this command (see the client's notes)
};

// The most fields a header has.
constexpr int kGfxCommandMaxFields = 16;

struct GfxCommandInfo
{
    uint32_t id = 0;
    const char* name = nullptr;
    GfxCommandGate gate = kGfxGateQueueing;
    uint8_t sync = 0;
    // Makes a display list being recorded not reusable.
    bool notReusable = false;
    const char* header = "";
    GfxCommandTail tail = kGfxTailNone;
    uint32_t headerBytes = 0;
    // Byte offset of each header field.
    std::array<uint16_t, kGfxCommandMaxFields> fieldOffsets = {};

    bool Publishes() const { return (sync & kGfxSyncPublish) != 0; }
    bool Waits() const { return (sync & kGfxSyncWait) != 0; }
    bool Releases() const { return (sync & kGfxSyncRelease) != 0; }
};

constexpr size_t kGfxPointerFieldBytes = 8;
static_assert(sizeof(void*) <= kGfxPointerFieldBytes, "pointer fields hold a pointer");

namespace GfxCommandFormat {
constexpr bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Bytes of one field at text[at] and where the next field starts.
constexpr uint32_t FieldBytes(const char* text, size_t& at)
{
    const char kind = text[at++];
    switch (kind) {
    case 'w':
    case 'b':
    case 'f':
        return 4;
    case 'M':
        return 64;
    case 'p':
        return kGfxPointerFieldBytes;
    case 'r': {
        uint32_t bytes = 0;
        while (IsDigit(text[at]))
            bytes = bytes * 10 + uint32_t(text[at++] - '0');
        return (bytes + 3) & ~3u;
    }
    default:
        return 0;
    }
}

constexpr uint32_t HeaderBytes(const char* text)
{
    uint32_t bytes = 0;
    for (size_t at = 0; text[at] != 0;)
        bytes += FieldBytes(text, at);
    return bytes;
}

// Byte offset of field `index` (0 first) in the header.
constexpr uint32_t FieldOffset(const char* text, int index)
{
    uint32_t bytes = 0;
    size_t at = 0;
    for (int field = 0; field < index && text[at] != 0; ++field)
        bytes += FieldBytes(text, at);
    return bytes;
}

constexpr GfxCommandInfo Row(uint32_t id, const char* name, GfxCommandGate gate, uint8_t sync, bool notReusable,
                             const char* header, GfxCommandTail tail = kGfxTailNone)
{
    GfxCommandInfo info{id, name, gate, sync, notReusable, header, tail, HeaderBytes(header)};
    for (int field = 0; field < kGfxCommandMaxFields; ++field)
        info.fieldOffsets[size_t(field)] = uint16_t(FieldOffset(header, field));
    return info;
}

constexpr uint8_t P = kGfxSyncPublish;
constexpr uint8_t W = kGfxSyncWait;
constexpr uint8_t R = kGfxSyncRelease;
constexpr GfxCommandGate S = kGfxGateQueueing;
constexpr GfxCommandGate T = kGfxGateThreaded;
constexpr GfxCommandGate U = kGfxGateUnforwarded;
constexpr GfxCommandGate A = kGfxGateAlways;

// The plain records the stream copies as the device layer defines them: a RenderTargetSetup (nine pointers,
// four words, eighteen bytes), the 36-byte channel map and the 32-byte vertex channel layout.
constexpr const char* kRenderTargetSetupRecord = "r112";

// clang-format off
inline constexpr GfxCommandInfo kRows[] = {
    Row(10001, "InvalidateState", S, 0, false, ""),
    Row(10003, "SetMaxBufferedFrames", S, 0, false, "w"),
    Row(10004, "Clear", S, P | R, false, "wfffffw"),
    Row(10005, "SetBackfaceFlip", S, 0, false, "b"),
    Row(10006, "SetCullModeOverride", S, 0, false, "w"),
    Row(10007, "SetFlipProjectionY", S, 0, false, "b"),
    Row(10008, "RenderTargetBarrier", S, 0, false, ""),
    Row(10009, "CreateBlendState", S, P | R, false, "p"),
    Row(10011, "CreateStencilState", S, P | R, false, "p"),
    Row(10012, "CreateRasterState", S, P | R, false, "p"),
    Row(10013, "SetBlendState", S, 0, false, "p"),
    Row(10014, "SetDepthState", S, 0, false, "p"),
    Row(10015, "SetStencilState", S, 0, false, "pw"),
    Row(10016, "SetRasterState", S, 0, false, "p"),
    Row(10017, "SetSRGBWrite", S, 0, false, "b"),
    Row(10018, "SetWorldMatrix", S, 0, false, "M"),
    Row(10019, "SetViewMatrix", S, 0, false, "M"),
    Row(10020, "SetProjectionMatrix", S, 0, false, "M"),
    Row(10021, "SetLODFade", S, 0, false, "f"),
    Row(10022, "SetInvertedWinding", S, 0, false, "b"),
    Row(10023, "SetViewport", S, 0, false, "wwww"),
    Row(10024, "SetScissorRect", S, 0, false, "wwww"),
    Row(10025, "DisableScissor", S, 0, false, ""),
    Row(10026, "SetTextures", S, 0, false, "ww", kGfxTailTextureBindings),
    Row(10027, "SetTextureParams", U, P | R, false, "wwwwwfbww"),
    Row(10028, "SetPerDrawProperties", S, 0, false, "w", kGfxTailPropertySheet),
    Row(10029, "SetPerDrawPropertiesCopied", S, 0, false, "p"),
    Row(10030, "CreateGpuProgram", T, P | R | W, false, "wpwpp"),
    Row(10031, "SetShadersThreadable", S, 0, false, "pppppppppppp", kGfxTailShaderParameters),
    Row(10032, "DeleteShaderSubProgram", S, 0, true, "p"),
    Row(10033, "GetConstantBufferIndex", S, 0, false, "w", kGfxTailName),
    Row(10034, "FinishAllBufferFillJobs", T, P | R, false, "", kGfxTailNotIssued),
    Row(10035, "FinishBufferFillJob", T, 0, false, "w", kGfxTailNotIssued),
    Row(10036, "QueueBufferFillJobs", T, P | R, false, "pw", kGfxTailNotIssued),
    Row(10037, "QueueDynamicBufferFillJobs", T, P | R, false, "pw", kGfxTailNotIssued),
    Row(10038, "BeginBatchedDraw", T, 0, false, "r36wwpwww"),
    Row(10039, "AddStaticBatchStats", T, R, false, "www"),
    Row(10040, "AppendBatchedMesh", T, P | R, false, "Mpwwpww"),
    Row(10041, "EndBatchedDraw", T, P | R, false, "w"),
    Row(10042, "AddDynamicBatchStats", T, R, false, "www"),
    Row(10043, "CountSetPassCall", T, 0, false, ""),
    Row(10044, "ReleaseVertexData", T, 0, false, "p"),
    Row(10045, "ReleaseTextureData", T, 0, false, "p"),
    Row(10046, "ReleaseSharedJobData", T, 0, false, "p"),
    Row(10047, "CreateGpuSkinningInfo", T, P, false, "p"),
    Row(10048, "DeleteGpuSkinningInfo", T, P, false, "p"),
    Row(10049, "UpdateSkinBonePoses", T, P, false, "pw", kGfxTailBlock),
    Row(10050, "SkinOnGpu", T, P | R, false, "pwpppwwwb"),
    Row(10051, "CreateColorSurfacePlatform", S, R, false, "pw"),
    Row(10052, "CreateDepthSurfacePlatform", S, R, false, "pw"),
    Row(10053, "DestroyRenderSurfacePlatform", S, R, false, "p"),
    Row(10054, "DiscardContents", S, R, false, "p"),
    Row(10055, "SetRenderTargets", S, P | R, false, kRenderTargetSetupRecord),
    Row(10056, "ResolveColorSurface", S, R, false, "pp"),
    Row(10057, "ResolveDepthIntoTexture", S, R, false, "pp"),
    Row(10058, "SetRenderSurfaceHints", S, R, false, "pww"),
    Row(10059, "RegisterNativeTexture", S, P, false, "wppw"),
    Row(10060, "UnregisterNativeTexture", S, P, false, "w"),
    Row(10061, "UploadTexture2D", U, P | R, true, "wwwwwwwwww", kGfxTailBlock),
    Row(10062, "UploadTextureSubData2D", U, P | R, true, "wwwwwwwww", kGfxTailBlock),
    Row(10063, "UploadTextureCube", U, P | R, true, "wwwwwwww", kGfxTailBlock),
    Row(10064, "UploadTexture3D", U, P | R, true, "wwwwwwww", kGfxTailBlock),
    Row(10065, "DeleteTexture", S, R, false, "w"),
    Row(10066, "CreateSparseTexture", S, P | R | W, true, "wwwwwwp"),
    Row(10067, "UploadSparseTextureTile", S, R, true, "wwwwww", kGfxTailBlock),
    Row(10068, "BeginFrame", S, 0, false, ""),
    Row(10069, "EndFrame", S, 0, false, ""),
    Row(10070, "PresentFrame", S, P | R, false, "ww", kGfxTailDisplayIfSet),
    Row(10072, "FinishRendering", S, P | W, false, ""),
    Row(10073, "InsertCPUFence", T, P | R, false, ""),
    Row(10074, "ImmediateVertex", S, P | R, false, "fff"),
    Row(10075, "ImmediateNormal", S, R, false, "fff"),
    Row(10076, "ImmediateColor", S, R, false, "ffff"),
    Row(10077, "ImmediateTexCoordAll", S, R, false, "fff"),
    Row(10078, "ImmediateTexCoord", S, R, false, "wfff"),
    Row(10079, "ImmediateBegin", S, P, false, "wb", kGfxTailChannelMapIfSet),
    Row(10080, "ImmediateEnd", S, P | R, false, ""),
    Row(10081, "CaptureScreenshot", S, P | R | W, false, "wwwwpp"),
    Row(10082, "ReadbackImage", S, P | W, false, "pwwwwwwp"),
    Row(10083, "GrabIntoRenderTexture", S, P | R, false, "ppwwww"),
    Row(10084, "MakeContextCurrent", S, P | W, false, "p"),
    Row(10085, "ResetFrameStats", S, 0, false, ""),
    Row(10086, "BeginFrameStats", S, 0, false, ""),
    Row(10087, "EndFrameStats", S, 0, false, ""),
    Row(10088, "SaveFrameStats", S, 0, false, ""),
    Row(10089, "RestoreFrameStats", S, 0, false, ""),
    Row(10090, "SynchronizeStats", T, 0, false, ""),
    Row(10091, "SetDepthBiasOverride", S, 0, false, "ff"),
    Row(10093, "SetWireframe", S, 0, false, "b"),
    Row(10094, "QuitWorker", T, P | W, false, ""),
    Row(10095, "CreateIndexBuffer", S, P, false, "p"),
    Row(10096, "CreateVertexBuffer", S, P, false, "p"),
    Row(10097, "DeleteBuffer", S, P, false, "p"),
    Row(10098, "UpdateBuffer", S, 0, false, "pwwwww", kGfxTailBlock),
    Row(10099, "EndBufferWrite", S, P, false, "pww", kGfxTailBlock),
    Row(10100, "GetVertexDeclaration", T, P, false, "pr32"),
    Row(10101, "DrawBufferRanges", T, P | R, false, "pwwpr36", kGfxTailStreamsAndRanges),
    Row(10102, "DynamicChunkSubmit", S, P | R, false, "", kGfxTailNotIssued),
    Row(10103, "DynamicChunkDraw", S, P | R, false, "", kGfxTailNotIssued),
    Row(10104, "ResetDynamicGeometryForFrame", T, P | R, false, "w"),
    Row(10105, "CallDisplayList", S, 0, false, "p", kGfxTailNotIssued),
    Row(10106, "EndDisplayList", A, 0, false, "", kGfxTailNotIssued),
    Row(10113, "AllocRenderSurface", S, R, false, "pb"),
    Row(10114, "CopyRenderSurface", S, R, false, "pp"),
    Row(10115, "FreeRenderSurface", S, R, false, "p"),
    Row(10116, "ReleaseThreadOwnership", T, P | W, false, ""),
    Row(10117, "AcquireThreadOwnership", T, P | W, false, ""),
    Row(10127, "IssuePluginEvent", S, 0, false, "w"),
    Row(10128, "IssuePluginEventCallback", S, 0, false, "pw"),
    Row(10129, "SetComputeBufferData", S, P, true, "ww", kGfxTailBlock),
    Row(10130, "GetComputeBufferData", S, P | R | W, false, "wwp"),
    Row(10131, "CopyComputeBufferCount", S, 0, false, "www"),
    Row(10132, "SetRandomWriteTargetTexture", S, 0, false, "ww"),
    Row(10133, "SetRandomWriteTargetBuffer", S, 0, false, "ww"),
    Row(10134, "ClearRandomWriteTargets", S, 0, false, ""),
    Row(10135, "CreateComputeProgram", S, P, true, "pw", kGfxTailBlock),
    Row(10136, "DestroyComputeProgram", S, 0, false, "p"),
    Row(10137, "ResolveComputeProgramResources", S, P | W, false, "ppppb"),
    Row(10138, "CreateComputeConstantBuffers", S, R, false, "w", kGfxTailPointerList),
    Row(10139, "DestroyComputeConstantBuffers", S, R, false, "w", kGfxTailPointerList),
    Row(10140, "CreateComputeBuffer", S, 0, false, "wwww"),
    Row(10141, "DestroyComputeBuffer", S, 0, false, "w"),
    Row(10142, "UpdateComputeConstantBuffers", S, P | R, false, "ww", kGfxTailComputeConstants),
    Row(10143, "ForgetComputeBuffer", S, 0, false, "w"),
    Row(10144, "UpdateComputeResources", S, R, false, "", kGfxTailComputeResources),
    Row(10145, "DispatchComputeProgram", S, 0, false, "pwww"),
    Row(10146, "DrawNullGeometry", S, 0, false, "www"),
    Row(10147, "DrawNullGeometryIndirect", S, 0, false, "www"),
    Row(10148, "SetComputeProgramUniform", S, P | W, false, "ppwp"),
    Row(10149, "DeleteGpuProgram", T, 0, false, "p"),
    Row(10150, "SetStereoTarget", S, 0, false, "w"),
    Row(10151, "RunVRDeviceEvent", S, 0, false, "w"),
    Row(10152, "RunVRFrameSubmit", S, 0, false, "w"),
    Row(10153, "RunVRPluginCall", S, 0, false, "w"),
    Row(10156, "SetTextureName", S, 0, true, "w", kGfxTailName),
    Row(10157, "SetRenderSurfaceName", S, 0, true, "p", kGfxTailName),
    Row(10158, "SetBufferName", S, 0, true, "p", kGfxTailName),
    Row(10159, "SetGpuProgramName", S, 0, true, "p", kGfxTailName),
    Row(10160, "SetDisplayTarget", S, P, false, "w"),
    Row(10161, "ProcessAsyncUploads", S, P, false, "ww"),
    Row(10162, "WaitForAsyncUpload", S, P | W, false, "wwww"),
    Row(10163, "SetBackBufferSurfaces", S, P, false, "pp"),
};
// clang-format on

constexpr size_t kIdCount = kGfxCommandLastId - kGfxCommandFirstId + 1;

constexpr std::array<int16_t, kIdCount> BuildIndex()
{
    std::array<int16_t, kIdCount> index{};
    for (int16_t& slot : index)
        slot = -1;
    for (size_t row = 0; row < sizeof(kRows) / sizeof(kRows[0]); ++row)
        index[kRows[row].id - kGfxCommandFirstId] = int16_t(row);
    return index;
}
inline constexpr std::array<int16_t, kIdCount> kIndex = BuildIndex();

constexpr bool EveryHeaderFitsTheOffsets()
{
    for (const GfxCommandInfo& row : kRows) {
        int fields = 0;
        for (size_t at = 0; row.header[at] != 0; ++fields)
            FieldBytes(row.header, at);
        if (fields > kGfxCommandMaxFields)
            return false;
    }
    return true;
}
static_assert(EveryHeaderFitsTheOffsets(), "a header has more fields than the offsets hold");
} // namespace GfxCommandFormat

// The row of an id, or null for an id no operation issues (10002, 10010, 10071, ...) and ids outside the range.
constexpr const GfxCommandInfo* FindGfxCommandInfo(uint32_t id)
{
    if (id < kGfxCommandFirstId || id > kGfxCommandLastId)
        return nullptr;
    const int16_t row = GfxCommandFormat::kIndex[id - kGfxCommandFirstId];
    return row < 0 ? nullptr : &GfxCommandFormat::kRows[row];
}

// Every row in id order.
constexpr const GfxCommandInfo* GetGfxCommandRows(size_t& count)
{
    count = sizeof(GfxCommandFormat::kRows) / sizeof(GfxCommandFormat::kRows[0]);
    return GfxCommandFormat::kRows;
}

// The header size of an id known at compile time (a missing row does not compile).
template <uint32_t Id> constexpr uint32_t kGfxCommandHeaderBytes = FindGfxCommandInfo(Id)->headerBytes;

// Offset of a header field of an id (0 the first field after the id).
constexpr uint32_t GfxCommandFieldOffset(uint32_t id, int field)
{
    return FindGfxCommandInfo(id)->fieldOffsets[size_t(field)];
}
