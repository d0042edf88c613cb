#pragma once

#include <gtest/gtest.h>

// Tests of what the pools do with labelled blocks: the address flavour serves every labelled block from its own
// system allocation instead, so they have nothing to look at there.
#if defined(ORBEL_ADDRESS_SANITIZER)
#define SKIP_WHERE_LABELLED_BLOCKS_BYPASS_THE_POOLS()                                                              \
    GTEST_SKIP() << "the address flavour serves labelled blocks from the system"
#else
#define SKIP_WHERE_LABELLED_BLOCKS_BYPASS_THE_POOLS()                                                              \
    do {                                                                                                           \
    } while (0)
#endif
