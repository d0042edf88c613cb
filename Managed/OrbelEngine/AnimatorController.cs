using System;
using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // What an Animator plays. Wrappers come from the engine only.
    public class RuntimeAnimatorController : Object
    {
        protected RuntimeAnimatorController() {}

        // Every clip the controller refers to, in its order; null where a clip cannot be found.
        public extern AnimationClip[] animationClips
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    // A controller that plays another with some of its clips replaced. Scripts reach loaded ones; creating or
    // editing one from a script is not available yet.
    public sealed class AnimatorOverrideController : RuntimeAnimatorController
    {
        AnimatorOverrideController() {}
    }

    // A compiled controller. Scripts reach loaded controllers; creating one from a script is not available yet.
    public sealed class AnimatorController : RuntimeAnimatorController
    {
        AnimatorController() {}
    }
}
