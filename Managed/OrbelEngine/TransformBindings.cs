using System;
using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    public partial class Transform
    {
        const float kDegreesToRadians = (float)(Math.PI / 180.0);
        // The rotation order of the Euler-angle properties.
        const int kEulerOrder = 4;

        public Vector3 localPosition
        {
            get { Vector3 value; INTERNAL_get_localPosition(out value); return value; }
            set { INTERNAL_set_localPosition(ref value); }
        }

        public Vector3 localEulerAngles
        {
            get { Vector3 value; INTERNAL_get_localEulerAngles(out value); return value; }
            set { INTERNAL_set_localEulerAngles(ref value); }
        }

        internal Vector3 GetLocalEulerAngles(int order)
        {
            Vector3 value;
            INTERNAL_CALL_GetLocalEulerAngles(this, order, out value);
            return value;
        }

        internal void SetLocalEulerAngles(Vector3 euler, int order)
        {
            INTERNAL_CALL_SetLocalEulerAngles(this, ref euler, order);
        }

        public Quaternion rotation
        {
            get { Quaternion value; INTERNAL_get_rotation(out value); return value; }
            set { INTERNAL_set_rotation(ref value); }
        }

        public Quaternion localRotation
        {
            get { Quaternion value; INTERNAL_get_localRotation(out value); return value; }
            set { INTERNAL_set_localRotation(ref value); }
        }

        public Vector3 localScale
        {
            get { Vector3 value; INTERNAL_get_localScale(out value); return value; }
            set { INTERNAL_set_localScale(ref value); }
        }

        public Vector3 lossyScale
        {
            get { Vector3 value; INTERNAL_get_lossyScale(out value); return value; }
        }

        public Transform parent
        {
            get { return parentInternal; }
            set { parentInternal = value; }
        }

        internal extern Transform parentInternal
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public void SetParent(Transform parent) { SetParent(parent, true); }

        // worldPositionStays false keeps the local position, rotation and scale instead of the world pose.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetParent(Transform parent, bool worldPositionStays);

        public Matrix4x4 worldToLocalMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_worldToLocalMatrix(out value); return value; }
        }

        public Matrix4x4 localToWorldMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_localToWorldMatrix(out value); return value; }
        }

        public void LookAt(Transform target) { LookAt(target.position, new Vector3(0f, 1f, 0f)); }
        public void LookAt(Transform target, Vector3 worldUp) { LookAt(target.position, worldUp); }
        public void LookAt(Vector3 worldPosition) { LookAt(worldPosition, new Vector3(0f, 1f, 0f)); }
        public void LookAt(Vector3 worldPosition, Vector3 worldUp) { INTERNAL_CALL_LookAt(this, ref worldPosition, ref worldUp); }

        public Vector3 TransformDirection(Vector3 direction)
        {
            Vector3 value; INTERNAL_CALL_TransformDirection(this, ref direction, out value); return value;
        }
        public Vector3 InverseTransformDirection(Vector3 direction)
        {
            Vector3 value; INTERNAL_CALL_InverseTransformDirection(this, ref direction, out value); return value;
        }
        public Vector3 TransformVector(Vector3 vector)
        {
            Vector3 value; INTERNAL_CALL_TransformVector(this, ref vector, out value); return value;
        }
        public Vector3 InverseTransformVector(Vector3 vector)
        {
            Vector3 value; INTERNAL_CALL_InverseTransformVector(this, ref vector, out value); return value;
        }
        public Vector3 TransformPoint(Vector3 position)
        {
            Vector3 value; INTERNAL_CALL_TransformPoint(this, ref position, out value); return value;
        }
        public Vector3 InverseTransformPoint(Vector3 position)
        {
            Vector3 value; INTERNAL_CALL_InverseTransformPoint(this, ref position, out value); return value;
        }

        public extern Transform root
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int childCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DetachChildren();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetAsFirstSibling();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetAsLastSibling();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetSiblingIndex(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetSiblingIndex();

        // Names separated by "/" below this transform, inactive children included; ".." is the parent.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Transform Find(string name);
        public Transform FindChild(string name) { return Find(name); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsChildOf(Transform parent);

        public extern bool hasChanged
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Angles in degrees; the engine turns by radians.
        public void RotateAround(Vector3 axis, float angle) { INTERNAL_CALL_RotateAround(this, ref axis, angle * kDegreesToRadians); }
        public void RotateAroundLocal(Vector3 axis, float angle) { INTERNAL_CALL_RotateAroundLocal(this, ref axis, angle * kDegreesToRadians); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Transform GetChild(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetChildCount();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localPosition(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetLocalEulerAngles(Transform self, int order, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetLocalEulerAngles(Transform self, ref Vector3 euler, int order);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localEulerAngles(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localEulerAngles(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_rotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_rotation(ref Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localRotation(ref Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localScale(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localScale(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_lossyScale(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_worldToLocalMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localToWorldMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_LookAt(Transform self, ref Vector3 worldPosition, ref Vector3 worldUp);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_TransformDirection(Transform self, ref Vector3 direction, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_InverseTransformDirection(Transform self, ref Vector3 direction, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_TransformVector(Transform self, ref Vector3 vector, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_InverseTransformVector(Transform self, ref Vector3 vector, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_TransformPoint(Transform self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_InverseTransformPoint(Transform self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_RotateAround(Transform self, ref Vector3 axis, float angle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_RotateAroundInternal(Transform self, ref Vector3 axis, float angle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_RotateAroundLocal(Transform self, ref Vector3 axis, float angle);
    }
}
