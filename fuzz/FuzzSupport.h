#pragma once

// Shared by the fuzz programs: engine start-up, carving parameters off the front of an input and reading an
// object's stored form.
#include "Runtime/Foundation/Compression/Decompressor.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TransferUtility.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Every fuzz program is one file that includes this header: libFuzzer's start-up hook makes the calling thread
// the main thread and gives it its memory set-up, as at player start.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RecordMainThread();
    return 0;
}

inline bool g_ObjectModelStarted = false;

// Starts the object model the first time it is called: the registry, the callbacks of every class with those
// of the areas given, then every class.
template <typename... AreaRegistrations> void StartObjectModelOnce(AreaRegistrations... registerAreaClassCallbacks)
{
    if (g_ObjectModelStarted)
        return;
    InitializeObjectRegistry();
    RegisterAllClassCallbacks();
    (registerAreaClassCallbacks(), ...);
    RegisterAllClasses();
    g_ObjectModelStarted = true;
}

// Produces an object of the class and reads the data into it in the file's own byte order and then in the other
// one, exercising it after each read; `more` may read the same data into it in further ways before it is deleted.
template <typename T = Object, typename Exercise, typename More>
void ReadObjectInBothByteOrders(int classID, const uint8_t* data, size_t size, Exercise&& exercise, More&& more)
{
    T* object = static_cast<T*>(ProduceObject(classID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!object)
        return;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(data, data + size);
    ReadObjectFromBuffer(*object, buffer);
    exercise(*object);
    ReadSwappedObjectFromBuffer(*object, buffer);
    exercise(*object);
    more(*object, buffer);
    DeleteObject(object);
}

template <typename T = Object, typename Exercise>
void ReadObjectInBothByteOrders(int classID, const uint8_t* data, size_t size, Exercise&& exercise)
{
    ReadObjectInBothByteOrders<T>(classID, data, size, exercise, [](T&, const dynamic_array<uint8_t>&) {});
}

// A component read on its own: a game object its data names is not its own, so consistency repairs must not list it
// there (the program deletes it without that game object knowing, which would keep a freed component).
inline void DetachStoredComponent(Component& stored)
{
    stored.SetGameObjectInternal(nullptr);
}

// Reads the data into the object through its own layout stamped with every stored version from 1 to lastVersion,
// so that the conversions of older versions run too, exercising it after each read.
template <typename T, typename Exercise>
void ReadThroughEveryStoredVersion(T& object, const dynamic_array<uint8_t>& buffer, int lastVersion, Exercise&& exercise)
{
    TypeTree tree;
    GenerateTypeTree(object, tree);
    for (int version = 1; version <= lastVersion; ++version) {
        tree.Nodes()[0].m_Version = static_cast<int16_t>(version);
        ReadObjectWithTypeTree(object, tree, buffer);
        exercise(object);
    }
}

// The front of an input as parameters, the rest as the data under test.
class FuzzInput
{
public:
    FuzzInput(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    // Two bytes as a number from 0 to limit (0 once the input is used up).
    size_t TakeSize(size_t limit)
    {
        size_t value = 0;
        for (int index = 0; index < 2 && m_Size > 0; ++index, ++m_Data, --m_Size)
            value = value << 8 | *m_Data;
        return limit == 0 ? 0 : value % (limit + 1);
    }
    bool TakeFlag() { return TakeSize(1) != 0; }
    // Passes over bytes the caller read through Rest().
    void Skip(size_t count)
    {
        count = count < m_Size ? count : m_Size;
        m_Data += count;
        m_Size -= count;
    }

    const uint8_t* Rest() const { return m_Data; }
    size_t RestSize() const { return m_Size; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
};

// Decodes the data once into a destination of the given size and once as a stream fed in pieces; neither may
// write outside its destination or report more than it was given.
inline void DecompressAtOnceAndInPieces(Decompressor& decompressor, const uint8_t* data, size_t size,
                                        size_t destinationSize, size_t piece)
{
    std::vector<uint8_t> output(destinationSize);
    size_t sourceSize = size;
    size_t produced = destinationSize;
    if (decompressor.DecompressMemory(data, sourceSize, output.data(), produced) &&
        (sourceSize > size || produced > destinationSize))
        __builtin_trap();

    void* state = nullptr;
    if (!decompressor.BeginStream(&state))
        return;
    size_t in = 0;
    size_t out = 0;
    for (int calls = 0; calls < 4096 && in <= size; ++calls) {
        size_t offered = size - in < piece ? size - in : piece;
        size_t room = destinationSize - out < piece ? destinationSize - out : piece;
        const size_t offeredBefore = offered;
        const size_t roomBefore = room;
        if (!decompressor.DecompressStream(&state, data + in, offered, output.data() + out, room, in + offered == size))
            break;
        if (offered > offeredBefore || room > roomBefore)
            __builtin_trap();
        in += offered;
        out += room;
        if (offered == 0 && room == 0)
            break;
    }
    decompressor.EndStream(&state);
}
