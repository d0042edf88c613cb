// An engine assembly with only a few classes: no WaitForSeconds, no AndroidJNIHelper, no Behaviour, no Collision2D.
namespace OrbelEngine
{
    public class Object { int m_InstanceID; System.IntPtr m_CachedPtr; }
    public class Component : Object {}
    public class Transform : Component {}
    public sealed class RectTransform : Transform {}
    public sealed class GameObject : Object {}
    // Named like a native class but not an engine object: not mapped.
    public class GameManager {}
    public class Collision {}
    // A script class, not an engine class.
    public class PlayerScript : Component {}
}

namespace OrbelEngine.Audio
{
    public class TagManager : OrbelEngine.Object {}
}
