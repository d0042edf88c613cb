#pragma once

// The stored wind of a "SpeedTreeWindAsset" object, its "wind" member: curves of ten samples by their path and the
// options that are set; the single numbers are plain "fields" (m_Wind.m_sParams.m_fStrengthResponse, ...).
//
// "wind": {
//   "curves": {                         ten numbers each, sample k for strength k / 9
//     "Oscillation0": [...],            ... "Oscillation9": the clocks' rates
//     "m_afGlobalDistance": [...], "m_afGlobalDirectionAdherence": [...], "m_afFrondRippleDistance": [...],
//     "BranchLevel1.m_afDistance": [...], also m_afDirectionAdherence and m_afWhip, and of BranchLevel2
//     "LeafGroup1.m_afRippleDistance": [...], also m_afTumbleFlip, m_afTumbleTwist, m_afTumbleDirectionAdherence
//                                       and m_afTwitchThrow, and of LeafGroup2
//   },
//   "options": ["BRANCH_DIRECTIONAL_1", ...]   the options set (the others are cleared)
// }
#include <rapidjson/document.h>

#include <string>

class SpeedTreeWindAsset;

bool DescribeWind(const rapidjson::Value& description, SpeedTreeWindAsset& asset, const std::string& path,
                  std::string& error);
