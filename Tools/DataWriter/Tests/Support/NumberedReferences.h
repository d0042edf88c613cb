#pragma once

#include "Runtime/Serialize/FileReferenceMapping.h"

#include <cstdint>

// References read from a file's bytes alone, with no asset file manager: file ID x 1000 + path ID.
inline int NumberedInstanceID(int fileID, int64_t pathID)
{
    return fileID * 1000 + static_cast<int>(pathID);
}
inline void NoFileAndPathID(int, int& fileID, int64_t& pathID)
{
    fileID = 0;
    pathID = 0;
}
inline const FileReferenceMapping kNumberedReferences = {&NumberedInstanceID, &NoFileAndPathID, nullptr};
