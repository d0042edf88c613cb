using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace OrbelEngine.SceneManagement
{
    public enum LoadSceneMode { Single = 0, Additive = 1 }

    // A scene at run time, by handle; the default value is no scene.
    public struct Scene
    {
        int m_Handle;

        internal Scene(int handle) { m_Handle = handle; }
        internal int handle { get { return m_Handle; } }

        public bool IsValid() { return IsValidInternal(m_Handle); }
        public string path { get { return GetPathInternal(m_Handle); } }
        public string name { get { return GetNameInternal(m_Handle); } }
        public bool isLoaded { get { return GetIsLoadedInternal(m_Handle); } }
        public int buildIndex { get { return GetBuildIndexInternal(m_Handle); } }
        public int rootCount { get { return GetRootCountInternal(m_Handle); } }

        public GameObject[] GetRootGameObjects()
        {
            var roots = new List<GameObject>(rootCount);
            GetRootGameObjects(roots);
            return roots.ToArray();
        }

        public void GetRootGameObjects(List<GameObject> rootGameObjects)
        {
            if (rootGameObjects.Capacity < rootCount)
                rootGameObjects.Capacity = rootCount;
            rootGameObjects.Clear();
            GetRootGameObjectsInternal(m_Handle, rootGameObjects);
        }

        public override int GetHashCode() { return m_Handle; }
        public override bool Equals(object other) { return other is Scene && ((Scene)other).m_Handle == m_Handle; }
        public static bool operator ==(Scene a, Scene b) { return a.m_Handle == b.m_Handle; }
        public static bool operator !=(Scene a, Scene b) { return a.m_Handle != b.m_Handle; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsValidInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetPathInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetNameInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetIsLoadedInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetBuildIndexInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetRootCountInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetRootGameObjectsInternal(int sceneHandle, object resultRootList);
    }

    public static class SceneManager
    {
        public static extern int sceneCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int sceneCountInBuildSettings { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static Scene GetActiveScene() { Scene s; INTERNAL_CALL_GetActiveScene(out s); return s; }
        public static bool SetActiveScene(Scene scene) { return INTERNAL_CALL_SetActiveScene(ref scene); }
        public static Scene GetSceneAt(int index) { Scene s; INTERNAL_CALL_GetSceneAt(index, out s); return s; }
        public static Scene GetSceneByPath(string scenePath) { Scene s; INTERNAL_CALL_GetSceneByPath(scenePath, out s); return s; }
        public static Scene GetSceneByName(string name) { Scene s; INTERNAL_CALL_GetSceneByName(name, out s); return s; }
        public static Scene CreateScene(string sceneName) { Scene s; INTERNAL_CALL_CreateScene(sceneName, out s); return s; }
        public static void MergeScenes(Scene sourceScene, Scene destinationScene)
        {
            INTERNAL_CALL_MergeScenes(ref sourceScene, ref destinationScene);
        }
        public static void MoveGameObjectToScene(GameObject go, Scene scene) { INTERNAL_CALL_MoveGameObjectToScene(go, ref scene); }

        public static AsyncOperation LoadSceneAsync(string sceneName, LoadSceneMode mode = LoadSceneMode.Single)
        {
            return LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode.Additive, false);
        }
        public static AsyncOperation LoadSceneAsync(int sceneBuildIndex, LoadSceneMode mode = LoadSceneMode.Single)
        {
            return LoadSceneAsyncNameIndexInternal(null, sceneBuildIndex, mode == LoadSceneMode.Additive, false);
        }
        public static void LoadScene(string sceneName, LoadSceneMode mode = LoadSceneMode.Single)
        {
            LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode.Additive, true);
        }
        public static void LoadScene(int sceneBuildIndex, LoadSceneMode mode = LoadSceneMode.Single)
        {
            LoadSceneAsyncNameIndexInternal(null, sceneBuildIndex, mode == LoadSceneMode.Additive, true);
        }
        public static bool UnloadScene(string sceneName) { return UnloadSceneNameIndexInternal(sceneName, -1); }
        public static bool UnloadScene(int sceneBuildIndex) { return UnloadSceneNameIndexInternal("", sceneBuildIndex); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetActiveScene(out Scene value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_SetActiveScene(ref Scene scene);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetSceneAt(int index, out Scene value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetSceneByPath(string scenePath, out Scene value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetSceneByName(string name, out Scene value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_CreateScene(string sceneName, out Scene value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_MergeScenes(ref Scene sourceScene, ref Scene destinationScene);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_MoveGameObjectToScene(GameObject go, ref Scene scene);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern AsyncOperation LoadSceneAsyncNameIndexInternal(string sceneName, int sceneBuildIndex,
                                                                     bool isAdditive, bool mustCompleteNextFrame);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool UnloadSceneNameIndexInternal(string sceneName, int sceneBuildIndex);
    }
}
