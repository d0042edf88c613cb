// JSON descriptions of serialized files, as the data writer takes them: whatever the text, the writer either
// refuses it with a reason or writes a file whose header gives its own size, and deletes every object it made.
// Clips' sounds go to a resource that stays empty when the description is refused; no embedded file is found.
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Tools/DataWriter/ClipDescription.h"
#include "Tools/DataWriter/DataDescription.h"
#include "Tools/DataWriter/ObjectModelScope.h"
#include "fuzz/FuzzSupport.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Kept for the whole run; volatile so that g++ keeps the otherwise unread pointer and the leak check sees
    // the scope as reachable.
    static ObjectModelScope* volatile objectModel = new ObjectModelScope;
    (void)objectModel;
    const std::string json(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> file;
    std::string error;
    DescribedResources resources{"fuzz.resource", "/nonexistent-orbel-fuzz-folder", {}};
    if (WriteSerializedFileFromJson(json, file, error, nullptr, &resources)) {
        if (file.size() < 20)
            __builtin_trap();
        const uint32_t storedSize =
            uint32_t(file[4]) << 24 | uint32_t(file[5]) << 16 | uint32_t(file[6]) << 8 | file[7];
        if (storedSize != file.size())
            __builtin_trap();
    } else if (error.empty() || !file.empty() || !resources.bytes.empty()) {
        __builtin_trap();
    }
    ObjectPtrArray left;
    FindObjectsOfClass(Object::kClassID, left, false);
    if (!left.empty())
        __builtin_trap();
    return 0;
}
