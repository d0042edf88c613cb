#pragma once

#include "Runtime/Foundation/Utilities/AnimationBinding.h"

// The custom binding of a script behaviour's enabled state: the float curve "m_Enabled" on class 114, served at
// handler index 24. Reads give 1 or 0; writes enable the behaviour by the rule of animated bools.
constexpr int32_t kBehaviourEnabledBindingIndex = 24;

CustomBindingHandler& GetBehaviourEnabledBindingHandler();
