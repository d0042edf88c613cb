#pragma once

#include <cstdint>

// A layer collision matrix of the physics settings: bit j of row i set means layers i and j collide. A pair
// always changes in both rows, so the matrix stays symmetric whichever order the layers come in. The caller
// checks that both layers name rows of the matrix.
inline void SetLayerPairCollides(uint32_t* rows, int layer1, int layer2, bool collide)
{
    if (collide) {
        rows[layer1] |= 1u << layer2;
        rows[layer2] |= 1u << layer1;
    } else {
        rows[layer1] &= ~(1u << layer2);
        rows[layer2] &= ~(1u << layer1);
    }
}
