namespace OrbelEngine.Networking
{
    // Stands in for the networking assembly's per-frame entry: counts the calls the transport makes.
    public static class NetworkIdentity
    {
        static int s_Updates;

        public static void ONetStaticUpdate()
        {
            s_Updates++;
        }

        public static int Updates()
        {
            return s_Updates;
        }
    }
}
