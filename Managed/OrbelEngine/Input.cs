using System;
using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // Key codes 1 to 569; the seven mouse buttons are 323 to 329. Other codes may be cast from int.
    public enum KeyCode
    {
        None = 0, Backspace = 8, Tab = 9, Return = 13, Escape = 27, Space = 32,
        Alpha0 = 48, Alpha1 = 49, Alpha2 = 50, Alpha3 = 51, Alpha4 = 52, Alpha5 = 53, Alpha6 = 54, Alpha7 = 55,
        Alpha8 = 56, Alpha9 = 57,
        A = 97, B = 98, C = 99, D = 100, E = 101, F = 102, G = 103, H = 104, I = 105, J = 106, K = 107, L = 108,
        M = 109, N = 110, O = 111, P = 112, Q = 113, R = 114, S = 115, T = 116, U = 117, V = 118, W = 119, X = 120,
        Y = 121, Z = 122, Delete = 127,
        UpArrow = 273, DownArrow = 274, RightArrow = 275, LeftArrow = 276,
        RightShift = 303, LeftShift = 304, RightControl = 305, LeftControl = 306, RightAlt = 307, LeftAlt = 308,
        Mouse0 = 323, Mouse1 = 324, Mouse2 = 325, Mouse3 = 326, Mouse4 = 327, Mouse5 = 328, Mouse6 = 329
    }

    public enum TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 }
    public enum IMECompositionMode { Auto = 0, On = 1, Off = 2 }
    public enum DeviceOrientation { Unknown = 0 }
    public enum LocationServiceStatus { Stopped = 0, Initializing = 1, Running = 2, Failed = 3 }

    // The 68-byte touch record.
    public struct Touch
    {
        public int fingerId;
        public Vector2 position, rawPosition, deltaPosition;
        public float deltaTime;
        public int tapCount;
        public TouchPhase phase;
        public int type;
        public float pressure, maximumPossiblePressure;
        public float altitudeAngle, azimuthAngle, radius, radiusVariance;
    }

    public struct AccelerationEvent { public Vector3 acceleration; public float deltaTime; }

    public struct LocationInfo
    {
        public double timestamp;
        public float latitude, longitude, altitude, horizontalAccuracy, verticalAccuracy;
    }

    public sealed class Input
    {
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetKeyInt(int key);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetKeyString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetKeyDownInt(int key);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetKeyDownString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetKeyUpInt(int key);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetKeyUpString(string name);
        public static bool GetKey(KeyCode key) { return GetKeyInt((int)key); }
        public static bool GetKey(string name) { return GetKeyString(name); }
        public static bool GetKeyDown(KeyCode key) { return GetKeyDownInt((int)key); }
        public static bool GetKeyDown(string name) { return GetKeyDownString(name); }
        public static bool GetKeyUp(KeyCode key) { return GetKeyUpInt((int)key); }
        public static bool GetKeyUp(string name) { return GetKeyUpString(name); }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetMouseButton(int button);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetMouseButtonDown(int button);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetMouseButtonUp(int button);
        public static extern bool anyKey { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool anyKeyDown { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ResetInputAxes();

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetAxis(string axisName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetAxisRaw(string axisName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetButton(string buttonName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetButtonDown(string buttonName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetButtonUp(string buttonName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string[] GetJoystickNames();

        public static Vector3 mousePosition { get { Vector3 v; INTERNAL_get_mousePosition(out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_mousePosition(out Vector3 value);
        public static Vector2 mouseScrollDelta { get { Vector2 v; INTERNAL_get_mouseScrollDelta(out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_mouseScrollDelta(out Vector2 value);
        public static extern bool mousePresent { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string inputString { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string compositionString { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static Vector2 compositionCursorPos
        {
            get { Vector2 v; INTERNAL_get_compositionCursorPos(out v); return v; }
            set { INTERNAL_set_compositionCursorPos(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_compositionCursorPos(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_compositionCursorPos(ref Vector2 value);
        public static extern IMECompositionMode imeCompositionMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool imeIsSelected { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool eatKeyPressOnTextFieldFocus
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool simulateMouseWithTouches
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int touchCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static Touch GetTouch(int index) { Touch t; INTERNAL_CALL_GetTouch(index, out t); return t; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetTouch(int index, out Touch value);
        public static extern bool multiTouchEnabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Sensors: this player has none, so the answers are fixed.
        public static Vector3 acceleration { get { Vector3 v; INTERNAL_get_acceleration(out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_acceleration(out Vector3 value);
        public static AccelerationEvent GetAccelerationEvent(int index)
        {
            AccelerationEvent e; INTERNAL_CALL_GetAccelerationEvent(index, out e); return e;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetAccelerationEvent(int index, out AccelerationEvent value);
        public static extern int accelerationEventCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern DeviceOrientation deviceOrientation { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool backButtonLeavesApp { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool compensateSensors { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int mainGyroIndex_Internal();
        public static Gyroscope gyro { get { return new Gyroscope(mainGyroIndex_Internal()); } }
        public static Compass compass { get { return new Compass(); } }
        public static LocationService location { get { return new LocationService(); } }
    }

    public sealed class Gyroscope
    {
        int m_GyroIndex;
        internal Gyroscope(int index) { m_GyroIndex = index; }
        public Vector3 gravity { get { Vector3 v; INTERNAL_CALL_gravity_Internal(m_GyroIndex, out v); return v; } }
        public Vector3 rotationRate { get { Vector3 v; INTERNAL_CALL_rotationRate_Internal(m_GyroIndex, out v); return v; } }
        public Vector3 rotationRateUnbiased { get { Vector3 v; INTERNAL_CALL_rotationRateUnbiased_Internal(m_GyroIndex, out v); return v; } }
        public Vector3 userAcceleration { get { Vector3 v; INTERNAL_CALL_userAcceleration_Internal(m_GyroIndex, out v); return v; } }
        public Quaternion attitude { get { Quaternion q; INTERNAL_CALL_attitude_Internal(m_GyroIndex, out q); return q; } }
        public bool enabled { get { return getEnabled_Internal(m_GyroIndex); } set { setEnabled_Internal(m_GyroIndex, value); } }
        public float updateInterval
        {
            get { return getUpdateInterval_Internal(m_GyroIndex); }
            set { setUpdateInterval_Internal(m_GyroIndex, value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_gravity_Internal(int idx, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_rotationRate_Internal(int idx, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_rotationRateUnbiased_Internal(int idx, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_userAcceleration_Internal(int idx, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_attitude_Internal(int idx, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool getEnabled_Internal(int idx);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void setEnabled_Internal(int idx, bool enabled);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float getUpdateInterval_Internal(int idx);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void setUpdateInterval_Internal(int idx, float interval);
    }

    public sealed class Compass
    {
        public extern float magneticHeading { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float trueHeading { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float headingAccuracy { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Vector3 rawVector { get { Vector3 v; INTERNAL_get_rawVector(out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_rawVector(out Vector3 value);
        public extern double timestamp { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    public sealed class LocationService
    {
        public extern LocationServiceStatus status { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern LocationInfo lastData { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Start(float desiredAccuracyInMeters, float updateDistanceInMeters);
        public void Start() { Start(10f, 10f); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Stop();
    }
}
