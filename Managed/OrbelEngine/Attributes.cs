using System;
using System.Collections.Generic;

namespace OrbelEngine
{
    [AttributeUsage(AttributeTargets.Field)] public sealed class SerializeField : Attribute {}
    [AttributeUsage(AttributeTargets.Class)] public sealed class SerializePrivateVariables : Attribute {}
    [AttributeUsage(AttributeTargets.Field)] public sealed class HideInInspector : Attribute {}
    [AttributeUsage(AttributeTargets.Class)] public sealed class SharedBetweenAnimatorsAttribute : Attribute {}
    [AttributeUsage(AttributeTargets.Assembly)] public class AssemblyIsEditorAssembly : Attribute {}
    [AttributeUsage(AttributeTargets.Method)] public sealed class ImageEffectOpaque : Attribute {}
    [AttributeUsage(AttributeTargets.Method)] public sealed class ImageEffectTransformsToLDR : Attribute {}
    [AttributeUsage(AttributeTargets.Method)] public sealed class RPC : Attribute {}

    [AttributeUsage(AttributeTargets.Class, AllowMultiple = true)]
    public sealed class RequireComponent : Attribute
    {
        public Type m_Type0, m_Type1, m_Type2;
        public RequireComponent(Type requiredComponent) { m_Type0 = requiredComponent; }
        public RequireComponent(Type first, Type second) { m_Type0 = first; m_Type1 = second; }
        public RequireComponent(Type first, Type second, Type third) { m_Type0 = first; m_Type1 = second; m_Type2 = third; }
    }

    [AttributeUsage(AttributeTargets.Class)] public sealed class DisallowMultipleComponent : Attribute {}
    [AttributeUsage(AttributeTargets.Class)] public sealed class ExecuteInEditMode : Attribute {}

    public interface ISerializationCallbackReceiver
    {
        void OnBeforeSerialize();
        void OnAfterDeserialize();
    }

    // Attribute questions the engine asks about script classes.
    static class AttributeHelperEngine
    {
        static Type GetParentTypeDisallowingMultipleInclusion(Type type)
        {
            Type found = null;
            for (; type != null && type != typeof(MonoBehaviour); type = type.BaseType)
                if (Attribute.IsDefined(type, typeof(DisallowMultipleComponent), false))
                    found = type;
            return found;
        }

        static Type[] GetRequiredComponents(Type type)
        {
            List<Type> required = null;
            for (; type != null && type != typeof(MonoBehaviour); type = type.BaseType) {
                foreach (RequireComponent attribute in type.GetCustomAttributes(typeof(RequireComponent), false)) {
                    if (required == null)
                        required = new List<Type>();
                    foreach (Type each in new Type[] { attribute.m_Type0, attribute.m_Type1, attribute.m_Type2 })
                        if (each != null)
                            required.Add(each);
                }
            }
            return required == null ? null : required.ToArray();
        }

        static bool CheckIsEditorScript(Type type)
        {
            for (; type != null && type != typeof(MonoBehaviour); type = type.BaseType)
                if (Attribute.IsDefined(type, typeof(ExecuteInEditMode), false))
                    return true;
            return false;
        }
    }
}

namespace OrbelEngine.Serialization
{
    [AttributeUsage(AttributeTargets.Field, AllowMultiple = true)]
    public sealed class FormerlySerializedAsAttribute : Attribute
    {
        readonly string m_OldName;
        public FormerlySerializedAsAttribute(string oldName) { m_OldName = oldName; }
        public string oldName { get { return m_OldName; } }
    }
}
