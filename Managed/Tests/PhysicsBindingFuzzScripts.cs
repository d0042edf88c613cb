using System;
using System.Collections.Generic;
using System.Reflection;
using OrbelEngine;

namespace PhysicsFuzz
{
    // Calls the 3D physics internal calls with arguments read from bytes: each call takes one byte for the member
    // (in a fixed order by class and name), then what its parameters need: four bytes per float or int (any bit
    // pattern), one per bool, engine objects from the pool (null, destroyed, or of the right class), arrays of up to
    // 64 elements. Exceptions are the members' own answers and are dropped.
    public static class Driver
    {
        static List<MethodInfo> s_Members;
        static byte[] s_Data;
        static int s_At;

        static readonly Type[] s_Classes = {
            typeof(Physics), typeof(Rigidbody), typeof(Collider), typeof(BoxCollider), typeof(SphereCollider),
            typeof(CapsuleCollider), typeof(MeshCollider), typeof(WheelCollider), typeof(CharacterController),
            typeof(Joint), typeof(HingeJoint), typeof(SpringJoint), typeof(CharacterJoint), typeof(ConfigurableJoint),
            typeof(ConstantForce), typeof(Cloth), typeof(PhysicMaterial), typeof(RaycastHit), typeof(ContactPoint) };

        static List<MethodInfo> Members()
        {
            if (s_Members != null)
                return s_Members;
            s_Members = new List<MethodInfo>();
            var flags = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static | BindingFlags.Instance |
                        BindingFlags.DeclaredOnly;
            foreach (Type type in s_Classes) {
                var found = new List<MethodInfo>();
                foreach (MethodInfo method in type.GetMethods(flags))
                    if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                        found.Add(method);
                found.Sort((a, b) => string.CompareOrdinal(a.Name, b.Name));
                s_Members.AddRange(found);
            }
            return s_Members;
        }

        public static int MemberCount() { return Members().Count; }

        static byte Byte() { return s_At < s_Data.Length ? s_Data[s_At++] : (byte)0; }

        static int Int()
        {
            int value = 0;
            for (int i = 0; i < 4; ++i)
                value |= Byte() << (8 * i);
            return value;
        }

        static float Float() { return BitConverter.ToSingle(BitConverter.GetBytes(Int()), 0); }

        static object Value(Type type, ObjectPool pool)
        {
            if (type.IsByRef)
                type = type.GetElementType();
            if (type == typeof(float)) return Float();
            if (type == typeof(int)) return Int();
            if (type == typeof(bool)) return (Byte() & 1) != 0;
            if (type == typeof(string)) return (Byte() & 1) != 0 ? null : "m" + Byte();
            if (type.IsEnum) return Enum.ToObject(type, Int());
            if (type.IsArray) {
                int length = Byte() % 65;
                if (length == 64)
                    return null;
                Array array = Array.CreateInstance(type.GetElementType(), length);
                for (int i = 0; i < length; ++i)
                    array.SetValue(type.GetElementType().IsValueType ? Value(type.GetElementType(), pool)
                                                                     : pool.Pick(type.GetElementType(), Byte()), i);
                return array;
            }
            if (typeof(OrbelEngine.Object).IsAssignableFrom(type))
                return pool.Pick(type, Byte());
            if (type.IsValueType) {
                object value = Activator.CreateInstance(type);
                foreach (FieldInfo field in type.GetFields(BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance))
                    if (field.FieldType == typeof(float) || field.FieldType == typeof(int) ||
                        field.FieldType.IsValueType && field.FieldType != typeof(bool) || typeof(OrbelEngine.Object).IsAssignableFrom(field.FieldType))
                        field.SetValue(value, Value(field.FieldType, pool));
                return value;
            }
            return null;
        }

        public static int Run(byte[] data, OrbelEngine.Object[] objects)
        {
            s_Data = data;
            s_At = 0;
            var pool = new ObjectPool(objects);
            List<MethodInfo> members = Members();
            int calls = 0;
            while (s_At < s_Data.Length && calls < 64) {
                MethodInfo method = members[(Byte() | Byte() << 8) % members.Count];
                ParameterInfo[] parameters = method.GetParameters();
                object[] arguments = new object[parameters.Length];
                for (int i = 0; i < parameters.Length; ++i)
                    arguments[i] = Value(parameters[i].ParameterType, pool);
                object target = method.IsStatic ? null : pool.Pick(method.DeclaringType, Byte());
                try {
                    method.Invoke(target, arguments);
                } catch (Exception) {
                }
                ++calls;
            }
            return calls;
        }
    }

    // The harness's objects: live ones of every physics class and destroyed ones; a pick of a class gets null or
    // one of the objects of that class.
    class ObjectPool
    {
        readonly OrbelEngine.Object[] m_Objects;
        public ObjectPool(OrbelEngine.Object[] objects) { m_Objects = objects; }

        public object Pick(Type type, byte choice)
        {
            var fitting = new List<OrbelEngine.Object>();
            foreach (OrbelEngine.Object candidate in m_Objects)
                if ((object)candidate != null && type.IsInstanceOfType(candidate))
                    fitting.Add(candidate);
            if (fitting.Count == 0 || choice % (fitting.Count + 1) == fitting.Count)
                return null;
            return fitting[choice % (fitting.Count + 1)];
        }
    }
}
