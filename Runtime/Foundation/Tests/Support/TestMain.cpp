#include "Runtime/Foundation/Threads/CurrentThread.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // The engine sets its main thread up before anything else; tests run on it.
    RecordMainThread();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
