namespace OrbelEngine
{
    // A spring's strength, damper rate and target position, laid out as the engine's own record.
    public struct JointSpring
    {
        public float spring;
        public float damper;
        public float targetPosition;
    }
}
