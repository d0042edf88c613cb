#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <string>

// The members each part of a data description may hold, one list per part: the readers check descriptions against
// these lists, and "datawriter --keys" prints them as the reference in docs/making-a-game.md (a test keeps the two
// equal). What each member means is in the header the list names.

struct DescriptionKeyList
{
    // The part of a description that holds these members, as the reference heads it ("objects[]", "audio").
    const char* part;
    // Where it goes and what it makes, one line.
    const char* summary;
    // The header that explains each member.
    const char* header;
    const char* const* keys;
    size_t count;
};

extern const DescriptionKeyList kFileDescriptionKeys;
extern const DescriptionKeyList kGIDescriptionKeys;
extern const DescriptionKeyList kGISystemDescriptionKeys;
extern const DescriptionKeyList kGIClusterDescriptionKeys;
extern const DescriptionKeyList kGIProbeSetDescriptionKeys;
extern const DescriptionKeyList kExternalDescriptionKeys;
extern const DescriptionKeyList kScriptTypeDescriptionKeys;
extern const DescriptionKeyList kObjectDescriptionKeys;
extern const DescriptionKeyList kAudioDescriptionKeys;
extern const DescriptionKeyList kToneDescriptionKeys;
extern const DescriptionKeyList kAnimationDescriptionKeys;
extern const DescriptionKeyList kCurveDescriptionKeys;
extern const DescriptionKeyList kCurveKeyDescriptionKeys;
extern const DescriptionKeyList kControllerDescriptionKeys;
extern const DescriptionKeyList kParameterDescriptionKeys;
extern const DescriptionKeyList kLayerDescriptionKeys;
extern const DescriptionKeyList kStateDescriptionKeys;
extern const DescriptionKeyList kTransitionDescriptionKeys;
extern const DescriptionKeyList kConditionDescriptionKeys;
extern const DescriptionKeyList kAvatarDescriptionKeys;
extern const DescriptionKeyList kAnimatorDescriptionKeys;
extern const DescriptionKeyList kMixerDescriptionKeys;
extern const DescriptionKeyList kMixerGroupDescriptionKeys;
extern const DescriptionKeyList kMixerEffectDescriptionKeys;
extern const DescriptionKeyList kMixerParameterDescriptionKeys;
extern const DescriptionKeyList kMixerSnapshotDescriptionKeys;
extern const DescriptionKeyList kMixerTransitionDescriptionKeys;
extern const DescriptionKeyList kMixerExposedDescriptionKeys;
extern const DescriptionKeyList kFontDescriptionKeys;
extern const DescriptionKeyList kOcclusionDescriptionKeys;
extern const DescriptionKeyList kOcclusionCellDescriptionKeys;
extern const DescriptionKeyList kOcclusionPortalDescriptionKeys;
extern const DescriptionKeyList kNavMeshDescriptionKeys;
extern const DescriptionKeyList kNavMeshParamsDescriptionKeys;
extern const DescriptionKeyList kNavPolygonDescriptionKeys;
extern const DescriptionKeyList kOffMeshLinkDescriptionKeys;
extern const DescriptionKeyList kHeightMeshDescriptionKeys;
extern const DescriptionKeyList kTerrainDescriptionKeys;
extern const DescriptionKeyList kWindDescriptionKeys;
extern const DescriptionKeyList kHillDescriptionKeys;
extern const DescriptionKeyList kSplatsDescriptionKeys;
extern const DescriptionKeyList kSplatLayerDescriptionKeys;
extern const DescriptionKeyList kDetailsDescriptionKeys;
extern const DescriptionKeyList kDetailPrototypeDescriptionKeys;
extern const DescriptionKeyList kDetailLayerDescriptionKeys;
extern const DescriptionKeyList kSpriteDescriptionKeys;
extern const DescriptionKeyList kSphereShapeDescriptionKeys;
extern const DescriptionKeyList kOtherShapeDescriptionKeys;
extern const DescriptionKeyList kArchiveDescriptionKeys;
extern const DescriptionKeyList kArchiveNodeDescriptionKeys;
extern const DescriptionKeyList kBundleDescriptionKeys;
extern const DescriptionKeyList kBundleContainerDescriptionKeys;
extern const DescriptionKeyList kBundleMainAssetDescriptionKeys;
extern const DescriptionKeyList kBundleSceneDescriptionKeys;

// Every list above, in the reference's order; count receives their number.
const DescriptionKeyList* const* GetDescriptionKeyLists(size_t& count);

bool IsDescriptionKey(const DescriptionKeyList& list, const char* name);
// The first member of object that list lacks, or null when it has none (object must be a JSON object).
const char* FindUnknownDescriptionKey(const rapidjson::Value& object, const DescriptionKeyList& list);

// One line of the reference: "- `part`: summary (header): " and the members in backquotes, comma-separated.
std::string MakeDescriptionKeySection(const DescriptionKeyList& list);
