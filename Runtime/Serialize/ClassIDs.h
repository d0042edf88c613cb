#pragma once

// Class IDs that code names without seeing the class (it lives in a higher area or is not built); code that sees a
// class uses its own kClassID.
constexpr int kMeshFilterClassID = 33;
constexpr int kMonoBehaviourClassID = 114;
constexpr int kAssetBundleClassID = 142;
