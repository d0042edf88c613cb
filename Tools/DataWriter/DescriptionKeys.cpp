#include "Tools/DataWriter/DescriptionKeys.h"

#include <cstring>
#include <iterator>

namespace {
template <size_t N>
constexpr DescriptionKeyList List(const char* part, const char* summary, const char* header,
                                  const char* const (&keys)[N])
{
    return DescriptionKeyList{part, summary, header, keys, N};
}

constexpr const char* kFile[] = {"version",     "bigEndian", "typeTrees", "engineVersion", "buildTarget", "externals",
                                 "scriptTypes", "objects",   "gi"};
constexpr const char* kGI[] = {"folder", "systems", "probeSets"};
constexpr const char* kGISystem[] = {"hash", "guid", "outputSize", "clusters"};
constexpr const char* kGICluster[] = {"position", "normal", "area", "albedo", "visibility", "outputRect"};
constexpr const char* kGIProbeSet[] = {"hash", "guid", "system", "positions"};
constexpr const char* kExternal[] = {"path", "guid", "type"};
constexpr const char* kScriptType[] = {"file", "localID"};
constexpr const char* kObject[] = {"pathID",         "class",         "scriptType", "stripped", "fields",
                                   "audio",          "animation",     "controller", "avatar",   "animator",
                                   "particleSystem", "font",          "navMesh",    "terrain",  "image",
                                   "sprite",         "shape",         "mixer",      "cutAt",    "tableClassID",
                                   "firstLayout",    "storedVersion", "occlusion",  "wind",     "splash"};
constexpr const char* kAudio[] = {"loadType", "channels", "rate", "length", "encoding", "tone", "file"};
constexpr const char* kTone[] = {"frequency", "volume"};
constexpr const char* kAnimation[] = {"loop", "sampleRate", "curves"};
constexpr const char* kCurve[] = {"path", "property", "class", "attribute", "keys"};
constexpr const char* kCurveKey[] = {"time", "value", "inSlope", "outSlope"};
constexpr const char* kController[] = {"parameters", "layers"};
constexpr const char* kParameter[] = {"name", "type", "default"};
constexpr const char* kLayer[] = {"name", "states", "defaultState", "transitions"};
constexpr const char* kState[] = {"name", "clip", "speed", "loop"};
constexpr const char* kTransition[] = {"from", "to", "uncheckedTo", "duration", "exitTime", "conditions"};
constexpr const char* kCondition[] = {"parameter", "mode", "threshold"};
constexpr const char* kAvatar[] = {"root", "uncheckedParents", "uncheckedHumanScale"};
constexpr const char* kAnimator[] = {"controller",
                                     "avatar",
                                     "cullingMode",
                                     "updateMode",
                                     "applyRootMotion",
                                     "linearVelocityBlending",
                                     "hasTransformHierarchy",
                                     "allowConstantClipSamplingOptimization",
                                     "animatePhysics"};
constexpr const char* kMixer[] = {"groups", "effects", "snapshots", "start", "exposed"};
constexpr const char* kMixerGroup[] = {"name", "parent", "object", "volume", "pitch", "mute", "solo", "bypassEffects"};
constexpr const char* kMixerEffect[] = {"name",   "group",  "type",   "plugin",    "sideChain",
                                        "target", "wetMix", "bypass", "parameters"};
constexpr const char* kMixerParameter[] = {"name", "value"};
constexpr const char* kMixerSnapshot[] = {"name", "object", "values", "transitions"};
constexpr const char* kMixerTransition[] = {"parameter", "curve"};
constexpr const char* kMixerExposed[] = {"name", "parameter"};
constexpr const char* kFont[] = {"file", "size", "characters", "texture", "dynamic"};
constexpr const char* kOcclusion[] = {"world", "cells", "portals", "renderers", "version", "portalComponents",
                                      "damage"};
constexpr const char* kOcclusionCell[] = {"min", "max"};
constexpr const char* kOcclusionPortal[] = {"from",      "to",      "face", "plane",   "extentMin",
                                            "extentMax", "outside", "gate", "gateMin", "gateMax"};
constexpr const char* kNavMesh[] = {"params", "bvTrees", "polygons", "offMeshLinks", "heightMeshes"};
constexpr const char* kNavMeshParams[] = {"tileSize", "walkableHeight", "walkableRadius", "walkableClimb", "cellSize"};
constexpr const char* kNavPolygon[] = {"points", "area", "flags", "detail"};
constexpr const char* kOffMeshLink[] = {"start", "end", "radius", "linkType", "area", "bidirectional"};
constexpr const char* kHeightMesh[] = {"vertices", "indices"};
constexpr const char* kTerrain[] = {"resolution", "size", "heights", "hill", "splats", "details"};
constexpr const char* kDetails[] = {"patchCount", "patchSamples", "prototypes", "layers"};
constexpr const char* kDetailPrototype[] = {"texture", "renderMode", "minWidth", "maxWidth", "minHeight", "maxHeight"};
constexpr const char* kDetailLayer[] = {"layer", "count", "belowHeight", "centre", "radius"};
constexpr const char* kSplats[] = {"alphamapResolution", "baseMapResolution", "layers", "alphamaps", "blendByHeight"};
constexpr const char* kSplatLayer[] = {"texture", "tileSize"};
constexpr const char* kHill[] = {"centre", "radius", "height"};
constexpr const char* kWind[] = {"curves", "options"};
constexpr const char* kSprite[] = {"texture", "rect", "pivot", "pixelsPerUnit", "meshType"};
constexpr const char* kSphereShape[] = {"name", "radius", "rings", "segments"};
constexpr const char* kOtherShape[] = {"name"};
constexpr const char* kArchive[] = {"kind",      "compression", "blockSize", "blockInfoAtEnd",
                                    "webHeader", "version",     "folder",    "nodes"};
constexpr const char* kArchiveNode[] = {"path", "source", "flags"};
// A bundle is a serialized file's description (its members first: "version" is the file's) with the bundle's own.
constexpr const char* kBundle[] = {"version",      "bigEndian",   "typeTrees", "engineVersion",        "buildTarget",
                                   "externals",    "scriptTypes", "objects",   "name",                 "compression",
                                   "blockSize",    "dependencies", "container", "mainAsset",           "runtimeCompatibility",
                                   "layoutVersion", "scenes"};
constexpr const char* kBundleContainer[] = {"path", "pathID", "preloadRange"};
constexpr const char* kBundleMainAsset[] = {"pathID", "preload", "preloadRange"};
constexpr const char* kBundleScene[] = {"path", "file", "name"};
} // namespace

const DescriptionKeyList kFileDescriptionKeys =
    List("(top level)", "a serialized file, written by `datawriter [--data <data folder>] <description.json> <output>`",
         "DataDescription.h", kFile);
const DescriptionKeyList kGIDescriptionKeys =
    List("gi", "the scene's precomputed GI files, written below the written file's folder", "GIDescription.h", kGI);
const DescriptionKeyList kGISystemDescriptionKeys =
    List("gi.systems[]", "one radiosity system: its six files", "GIDescription.h", kGISystem);
const DescriptionKeyList kGIClusterDescriptionKeys =
    List("gi.systems[].clusters[]", "one cluster: a lit disc and the output texels it lights", "GIDescription.h",
         kGICluster);
const DescriptionKeyList kGIProbeSetDescriptionKeys =
    List("gi.probeSets[]", "one light-probe set over a system: its two files", "GIDescription.h", kGIProbeSet);
const DescriptionKeyList kExternalDescriptionKeys =
    List("externals[]", "another file this one references, numbered from 1", "DataDescription.h", kExternal);
const DescriptionKeyList kScriptTypeDescriptionKeys =
    List("scriptTypes[]", "a script type of the file, indexed from 0", "DataDescription.h", kScriptType);
const DescriptionKeyList kObjectDescriptionKeys =
    List("objects[]", "one object: its class, path ID and stored \"fields\", and the members below that build it",
         "DataDescription.h", kObject);
const DescriptionKeyList kAudioDescriptionKeys =
    List("audio", "an \"AudioClip\" object's sound, written into the \".resource\" file beside the output",
         "ClipDescription.h", kAudio);
const DescriptionKeyList kToneDescriptionKeys =
    List("audio.tone", "a sine tone that fades in and out", "ClipDescription.h", kTone);
const DescriptionKeyList kAnimationDescriptionKeys =
    List("animation", "an \"AnimationClip\" object's curves, baked into the muscle clip", "AnimationDescription.h",
         kAnimation);
const DescriptionKeyList kCurveDescriptionKeys =
    List("animation.curves[]", "one animated property", "AnimationDescription.h", kCurve);
const DescriptionKeyList kCurveKeyDescriptionKeys =
    List("animation.curves[].keys[]", "one key of a curve", "AnimationDescription.h", kCurveKey);
const DescriptionKeyList kControllerDescriptionKeys =
    List("controller", "an \"AnimatorController\" object's parameters and layers, compiled", "ControllerDescription.h",
         kController);
const DescriptionKeyList kParameterDescriptionKeys =
    List("controller.parameters[]", "one parameter", "ControllerDescription.h", kParameter);
const DescriptionKeyList kLayerDescriptionKeys =
    List("controller.layers[]", "one layer and its state machine", "ControllerDescription.h", kLayer);
const DescriptionKeyList kStateDescriptionKeys =
    List("controller.layers[].states[]", "one state", "ControllerDescription.h", kState);
const DescriptionKeyList kTransitionDescriptionKeys =
    List("controller.layers[].transitions[]", "one transition", "ControllerDescription.h", kTransition);
const DescriptionKeyList kConditionDescriptionKeys =
    List("controller.layers[].transitions[].conditions[]", "one condition", "ControllerDescription.h", kCondition);
const DescriptionKeyList kAvatarDescriptionKeys =
    List("avatar", "an \"Avatar\" object built from a transform hierarchy of the file", "AvatarDescription.h", kAvatar);
const DescriptionKeyList kAnimatorDescriptionKeys =
    List("animator", "an \"Animator\" component's stored fields by plain names", "AnimatorDescription.h", kAnimator);
const DescriptionKeyList kMixerDescriptionKeys =
    List("mixer", "an \"AudioMixer\" object's groups, effects, snapshots and exposed names, built into its constant",
         "MixerDescription.h", kMixer);
const DescriptionKeyList kMixerGroupDescriptionKeys =
    List("mixer.groups[]", "one group, the first the master", "MixerDescription.h", kMixerGroup);
const DescriptionKeyList kMixerEffectDescriptionKeys =
    List("mixer.effects[]", "one effect on a group", "MixerDescription.h", kMixerEffect);
const DescriptionKeyList kMixerParameterDescriptionKeys =
    List("mixer.effects[].parameters[]", "one parameter of an effect", "MixerDescription.h", kMixerParameter);
const DescriptionKeyList kMixerSnapshotDescriptionKeys =
    List("mixer.snapshots[]", "one snapshot of every parameter", "MixerDescription.h", kMixerSnapshot);
const DescriptionKeyList kMixerTransitionDescriptionKeys = List(
    "mixer.snapshots[].transitions[]", "one parameter's own transition curve", "MixerDescription.h", kMixerTransition);
const DescriptionKeyList kMixerExposedDescriptionKeys =
    List("mixer.exposed[]", "one parameter exposed to scripts by name", "MixerDescription.h", kMixerExposed);
const DescriptionKeyList kFontDescriptionKeys =
    List("font", "a \"Font\" object baked from a TrueType file", "FontDescription.h", kFont);
const DescriptionKeyList kOcclusionDescriptionKeys =
    List("occlusion", "a \"SceneSettings\" object's baked occlusion data", "OcclusionDescription.h", kOcclusion);
const DescriptionKeyList kOcclusionCellDescriptionKeys =
    List("occlusion.cells[]", "one cell's box (also the world's)", "OcclusionDescription.h", kOcclusionCell);
const DescriptionKeyList kOcclusionPortalDescriptionKeys =
    List("occlusion.portals[]", "one portal of a cell", "OcclusionDescription.h", kOcclusionPortal);
const DescriptionKeyList kNavMeshDescriptionKeys =
    List("navMesh", "a \"NavMeshData\" object's baked tiles", "NavMeshDescription.h", kNavMesh);
const DescriptionKeyList kNavMeshParamsDescriptionKeys =
    List("navMesh.params", "the bake's parameters", "NavMeshDescription.h", kNavMeshParams);
const DescriptionKeyList kNavPolygonDescriptionKeys =
    List("navMesh.polygons[]", "one walkable polygon", "NavMeshDescription.h", kNavPolygon);
const DescriptionKeyList kOffMeshLinkDescriptionKeys =
    List("navMesh.offMeshLinks[]", "one link between two points", "NavMeshDescription.h", kOffMeshLink);
const DescriptionKeyList kHeightMeshDescriptionKeys =
    List("navMesh.heightMeshes[]", "one height mesh", "NavMeshDescription.h", kHeightMesh);
const DescriptionKeyList kTerrainDescriptionKeys =
    List("terrain", "a \"TerrainData\" object's heightmap", "TerrainDescription.h", kTerrain);
const DescriptionKeyList kHillDescriptionKeys =
    List("terrain.hill", "a cosine bump instead of \"heights\"", "TerrainDescription.h", kHill);
const DescriptionKeyList kSplatsDescriptionKeys =
    List("terrain.splats", "texture layers and their alphamaps", "TerrainDescription.h", kSplats);
const DescriptionKeyList kSplatLayerDescriptionKeys =
    List("terrain.splats.layers[]", "one texture layer", "TerrainDescription.h", kSplatLayer);
const DescriptionKeyList kWindDescriptionKeys =
    List("wind", "a \"SpeedTreeWindAsset\" object's curves and options", "WindDescription.h", kWind);
const DescriptionKeyList kDetailsDescriptionKeys =
    List("terrain.details", "grass and small meshes: patches, prototypes and counts", "TerrainDescription.h", kDetails);
const DescriptionKeyList kDetailPrototypeDescriptionKeys =
    List("terrain.details.prototypes[]", "one textured detail prototype", "TerrainDescription.h", kDetailPrototype);
const DescriptionKeyList kDetailLayerDescriptionKeys =
    List("terrain.details.layers[]", "one layer's counts", "TerrainDescription.h", kDetailLayer);
const DescriptionKeyList kSpriteDescriptionKeys =
    List("sprite", "a \"Sprite\" object cut from a texture of the file (a \"Texture2D\" takes \"image\": a PNG file)",
         "SpriteDescription.h", kSprite);
const DescriptionKeyList kSphereShapeDescriptionKeys =
    List("shape (sphere)",
         "a \"Mesh\" object's UV sphere; \"shape\" may also be the text \"cube\", \"icosahedron\", "
         "\"icosphere\", \"pyramid\" or \"sphere\"",
         "MeshShapes.h", kSphereShape);
const DescriptionKeyList kOtherShapeDescriptionKeys =
    List("shape (other)", "the other shapes given as an object", "MeshShapes.h", kOtherShape);
const DescriptionKeyList kArchiveDescriptionKeys =
    List("archive (top level)", "an archive container, written by `datawriter --archive <description.json> <output>`",
         "DataDescription.h", kArchive);
const DescriptionKeyList kArchiveNodeDescriptionKeys =
    List("archive nodes[]", "one file of the container", "DataDescription.h", kArchiveNode);

const DescriptionKeyList kBundleDescriptionKeys =
    List("bundle (top level)",
         "an asset bundle, written by `datawriter --bundle <description.json> <output>`: a serialized file's members "
         "and the bundle's own",
         "BundleWriter.h", kBundle);
const DescriptionKeyList kBundleContainerDescriptionKeys =
    List("bundle container[]", "one asset a script loads by its path", "BundleWriter.h", kBundleContainer);
const DescriptionKeyList kBundleMainAssetDescriptionKeys =
    List("bundle mainAsset", "the main asset given as an object instead of a path ID (bad-data fixtures)",
         "BundleWriter.h", kBundleMainAsset);
const DescriptionKeyList kBundleSceneDescriptionKeys =
    List("bundle scenes[]", "one scene of a scene bundle; its \"file\" is a serialized file's description",
         "BundleWriter.h", kBundleScene);

const DescriptionKeyList* const* GetDescriptionKeyLists(size_t& count)
{
    static const DescriptionKeyList* const kLists[] = {
        &kFileDescriptionKeys,
        &kGIDescriptionKeys,
        &kGISystemDescriptionKeys,
        &kGIClusterDescriptionKeys,
        &kGIProbeSetDescriptionKeys,
        &kExternalDescriptionKeys,
        &kScriptTypeDescriptionKeys,
        &kObjectDescriptionKeys,
        &kAudioDescriptionKeys,
        &kToneDescriptionKeys,
        &kAnimationDescriptionKeys,
        &kCurveDescriptionKeys,
        &kCurveKeyDescriptionKeys,
        &kControllerDescriptionKeys,
        &kParameterDescriptionKeys,
        &kLayerDescriptionKeys,
        &kStateDescriptionKeys,
        &kTransitionDescriptionKeys,
        &kConditionDescriptionKeys,
        &kAvatarDescriptionKeys,
        &kAnimatorDescriptionKeys,
        &kMixerDescriptionKeys,
        &kMixerGroupDescriptionKeys,
        &kMixerEffectDescriptionKeys,
        &kMixerParameterDescriptionKeys,
        &kMixerSnapshotDescriptionKeys,
        &kMixerTransitionDescriptionKeys,
        &kMixerExposedDescriptionKeys,
        &kFontDescriptionKeys,
        &kNavMeshDescriptionKeys,
        &kNavMeshParamsDescriptionKeys,
        &kNavPolygonDescriptionKeys,
        &kOffMeshLinkDescriptionKeys,
        &kHeightMeshDescriptionKeys,
        &kOcclusionDescriptionKeys,
        &kOcclusionCellDescriptionKeys,
        &kOcclusionPortalDescriptionKeys,
        &kTerrainDescriptionKeys,
        &kHillDescriptionKeys,
        &kSplatsDescriptionKeys,
        &kSplatLayerDescriptionKeys,
        &kWindDescriptionKeys,
        &kDetailsDescriptionKeys,
        &kDetailPrototypeDescriptionKeys,
        &kDetailLayerDescriptionKeys,
        &kSpriteDescriptionKeys,
        &kSphereShapeDescriptionKeys,
        &kOtherShapeDescriptionKeys,
        &kArchiveDescriptionKeys,
        &kArchiveNodeDescriptionKeys,
        &kBundleDescriptionKeys,
        &kBundleContainerDescriptionKeys,
        &kBundleMainAssetDescriptionKeys,
        &kBundleSceneDescriptionKeys,
    };
    count = std::size(kLists);
    return kLists;
}

bool IsDescriptionKey(const DescriptionKeyList& list, const char* name)
{
    for (size_t index = 0; index < list.count; ++index)
        if (std::strcmp(list.keys[index], name) == 0)
            return true;
    return false;
}

const char* FindUnknownDescriptionKey(const rapidjson::Value& object, const DescriptionKeyList& list)
{
    for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member)
        if (!IsDescriptionKey(list, member->name.GetString()))
            return member->name.GetString();
    return nullptr;
}

std::string MakeDescriptionKeySection(const DescriptionKeyList& list)
{
    std::string text = std::string("- `") + list.part + "`: " + list.summary + " (" + list.header + "): ";
    for (size_t index = 0; index < list.count; ++index)
        text += std::string(index ? ", `" : "`") + list.keys[index] + "`";
    return text + ".\n";
}
