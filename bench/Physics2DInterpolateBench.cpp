// The per-frame pass over 1,000 falling 2D bodies (half interpolating, half extrapolating) through
// Physics2DManager::InterpolatePoses, against a plain loop over the same records and transforms doing the same
// lerp, Slerp, velocity step and Transform::SetPositionAndRotation with the same message bits switched. Both sides
// check a checksum of the poses they wrote against the one the records give.
#include "BenchTimings.h"
#include "ObjectModelBenchScope.h"

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {
constexpr int kBodies = 1000;
constexpr double kNow = 1.01, kLastFixed = 1.0;
constexpr float kStep = 0.02f;

struct Scene
{
    std::vector<GameObject*> objects;
    std::vector<Rigidbody2D*> bodies;
};

Scene MakeScene()
{
    Scene scene;
    for (int i = 0; i < kBodies; ++i) {
        GameObject* object = CreateGameObjectWithComponents("Body", "Transform", "Rigidbody2D", nullptr);
        object->QueryTransform()->SetPosition(Vector3f(float(i % 50) * 2.0f, float(i / 50) * 2.0f, 1.0f));
        auto* body = static_cast<Rigidbody2D*>(object->FindComponentExactClass(Rigidbody2D::kClassID));
        body->SetSleepMode(Rigidbody2D::kNeverSleep);
        body->SetInterpolation(i % 2 ? Rigidbody2D::kExtrapolate : Rigidbody2D::kInterpolate);
        scene.objects.push_back(object);
        scene.bodies.push_back(body);
    }
    // The first step links the records, the next ones make them valid with two distinct poses.
    for (int step = 0; step < 3; ++step)
        GetPlayerLoopCallbacks().Physics2DFixedUpdate();
    return scene;
}

void DestroyScene(Scene& scene)
{
    for (GameObject* object : scene.objects)
        DestroyGameObjectHierarchy(*object);
}

// What the pass must draw at kNow, from the records alone.
double ExpectedChecksum(const Scene& scene)
{
    const float t = float((kNow - kLastFixed) / kStep);
    const float elapsed = float(kNow - kLastFixed);
    double sum = 0.0;
    for (Rigidbody2D* body : scene.bodies) {
        const RigidbodyInterpolation2D& r = body->GetInterpolationRecord();
        if (body->GetInterpolation() == Rigidbody2D::kInterpolate)
            sum += r.currentPosition.y * t + r.previousPosition.y * (1 - t);
        else
            sum += r.currentPosition.y + body->GetVelocity().y * elapsed;
    }
    return sum;
}

double DrawnChecksum(const Scene& scene)
{
    double sum = 0.0;
    for (GameObject* object : scene.objects)
        sum += object->QueryTransform()->GetPosition().y;
    return sum;
}

void CheckDrawn(benchmark::State& state, const Scene& scene)
{
    const double expected = ExpectedChecksum(scene);
    CheckWork(state, std::fabs(DrawnChecksum(scene) - expected) < 1e-3 * kBodies, "every body drawn at its pose");
}

void BM_ManagerPass(benchmark::State& state)
{
    InitializePhysics2DModule();
    {
        ObjectModelBenchScope scope(&RegisterPhysics2DClassCallbacks);
        Scene scene = MakeScene();
        Physics2DManager& manager = *GetPhysics2DManager();
        for (auto _ : state)
            manager.InterpolatePoses(kNow, kLastFixed, kStep);
        CheckDrawn(state, scene);
        DestroyScene(scene);
    }
    CleanupPhysics2DModule();
    state.SetItemsProcessed(state.iterations() * kBodies);
}

void BM_PlainLoop(benchmark::State& state)
{
    InitializePhysics2DModule();
    {
        ObjectModelBenchScope scope(&RegisterPhysics2DClassCallbacks);
        Scene scene = MakeScene();
        Physics2DManager& manager = *GetPhysics2DManager();
        std::vector<RigidbodyInterpolation2D*> records;
        std::vector<Transform*> transforms;
        for (size_t i = 0; i < scene.bodies.size(); ++i) {
            records.push_back(&scene.bodies[i]->GetInterpolationRecord());
            transforms.push_back(scene.objects[i]->QueryTransform());
        }
        MessageHandler* handler = GetMessageHandler();
        const int message = kOnTransformChanged.messageID;
        for (auto _ : state) {
            manager.SetTransformMessagesEnabled(false);
            handler->SetHandlerBit(message, Rigidbody2D::kClassID, false);
            const float t = float((kNow - kLastFixed) / kStep);
            const float elapsed = float(kNow - kLastFixed);
            for (size_t i = 0; i < records.size(); ++i) {
                RigidbodyInterpolation2D& r = *records[i];
                Vector3f position;
                Quaternionf rotation;
                if (i % 2 == 0) {
                    position = r.currentPosition * t + r.previousPosition * (1 - t);
                    rotation = Slerp(r.previousRotation, r.currentRotation, t);
                } else {
                    const Vector2f v = scene.bodies[i]->GetVelocity();
                    position = r.currentPosition + Vector3f(v.x, v.y, 0) * elapsed;
                    rotation = r.currentRotation;
                }
                position.z = transforms[i]->GetPosition().z;
                r.writing = true;
                transforms[i]->SetPositionAndRotation(position, rotation);
                r.writtenPosition = position;
                r.writtenRotation = rotation;
                r.writing = false;
            }
            handler->SetHandlerBit(message, Rigidbody2D::kClassID, true);
            manager.SetTransformMessagesEnabled(true);
        }
        CheckDrawn(state, scene);
        DestroyScene(scene);
    }
    CleanupPhysics2DModule();
    state.SetItemsProcessed(state.iterations() * kBodies);
}

BENCHMARK(BM_ManagerPass)->Name("Physics2DInterpolate/Manager")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop)->Name("Physics2DInterpolate/PlainLoop")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio manager pass / plain loop, 1,000 bodies = %.3f (target at most 1.3)\n",
                    reporter.Ratio("Physics2DInterpolate/Manager", "Physics2DInterpolate/PlainLoop"));
    });
}
