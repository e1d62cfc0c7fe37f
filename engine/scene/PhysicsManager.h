// The rigid-body simulation of one scene: the kit's simulator, the frame time and its step
// rules, the budgets of rigid and animated bodies, and the scene's physics components.
#pragma once

#include <stdint.h>

#include "core/ArrayHeap.h"
#include "core/SCList.h"
#include "core/Thread.h"
#include "scene/EntityManager.h"
#include "scene/PhysicsKit.h"

class EntityManager::PhysicsManager final : public Thread::Method
{
public:
    // A joint between two components' bodies. Kind 2: a hinge about the frames' common z axis
    // (PhysicsKit::Joint), created disabled with its limit off.
    class Joint
    {
    public:
        // Each frame places its body in the joint's space.
        void setFrames(const matrix3d& frameA, const matrix3d& frameB);
        // Radians about the joint's z axis.
        void setLimits(float low, float high);
        void setLimitOn(bool on);
        void setEnabled(bool on);
        // Enabled, and both bodies are in the simulation.
        bool isActive() const { return joint && joint->isActive(); }
        ~Joint();
        Joint(const Joint&) = delete;
        Joint& operator=(const Joint&) = delete;

        PhysicsManager* manager;
        int32_t kind;
        Physics* bodyA;
        Physics* bodyB;

    private:
        friend class PhysicsManager;
        Joint() : manager(nullptr), kind(0), bodyA(nullptr), bodyB(nullptr), joint(nullptr), node(nullptr) {}
        PhysicsKit::Joint* joint;
        SCList<Joint>::Node* node;
    };

    // A joint of that kind between the two components; null for another kind, without a
    // simulator or without both bodies.
    Joint* createJoint(int kind, Physics* a, Physics* b);
    // Frees the joint; null is ignored.
    void deleteJoint(Joint* joint);
    int getJointCount() const { return *joints.getCountRef(); }

    // An animated body handed out by the pool; body is null when the pool was empty.
    struct AnimatedBody {
        PhysicsManager* manager;
        PhysicsKit::Body* body;
    };

    // The scene whose static triangles the bodies collide with (may be null).
    explicit PhysicsManager(EntityManager* scene);
    // Deletes the components still listed, then the pool.
    ~PhysicsManager();
    PhysicsManager(const PhysicsManager&) = delete;
    PhysicsManager& operator=(const PhysicsManager&) = delete;

    // Creates the simulator with gravity (0, -9.81, 0), the pool of animated bodies (all
    // inactive) and the budget of rigid bodies.
    void init(int rigidBodies, int animatedBodies, int constraints, bool threaded);
    // Once per frame: the measured frame time, limited by the step rules, advances the
    // simulation by three times itself; then every component moves its entity.
    void step();
    // The same with a given frame time instead of the counter's.
    void stepBy(float frameSeconds);
    // Threaded mode: waits until the worker finished its step.
    void waitForStep();
    // Frees the pool and the simulator. Components keep their bodies, cut off from it.
    void shutdown();
    // Nothing without a simulator.
    void setMaterial(int index, float friction, float restitution);
    void setGravity(const vec3d& gravity);

    // The last body of the pool, bound to the collision body (when both exist).
    AnimatedBody createAnimatedBody(CollisionBody* collisionBody);
    // Inactive, without geometries, back at the end of the pool.
    void releaseAnimatedBody(AnimatedBody& record);

    int run(Thread* thread, int parameter) override;

    // Longest time step: three times it is advanced in at most maxSubSteps sub-steps of at most
    // 1/30 s, so a slow frame slows the simulation instead of making the next frame slower.
    static constexpr float maxTimeStep = 0.04f;
    static constexpr int maxSubSteps = 4;

    // The frame-time rules: at least 0.015 s, within +12 % / -12 % of the previous step
    // unless that is 0, and at most maxTimeStep.
    static float limitTimeStep(float measured, float previous);

    // The kit's callbacks.
    static void collisionCallback(const PhysicsKit::CollisionInfo& info, void* user);
    static int triangleQueryCallback(const vec3d& min, const vec3d& max, const vec3d** vertices,
                                     const PhysicsKit::Triangle** triangles, void* user);

    PhysicsKit* getSimulator() const { return simulator; }
    int getRigidBodiesLeft() const { return rigidBodiesLeft; }
    int getAnimatedPoolCount() const { return animatedCount; }
    float getTimeStep() const { return timeStep; }
    float getPreviousTimeStep() const { return previousTimeStep; }
    const SCList<Physics>& getComponents() const { return components; }

    int32_t rigidCapacity;
    int32_t animatedCapacity;
    int32_t constraintCapacity;
    int64_t counterFrequency;
    int64_t lastCounter;
    int64_t currentCounter;
    float timeStep;
    float previousTimeStep;
    int32_t paused;
    int32_t rigidBodiesLeft;
    int32_t threaded;
    volatile int32_t workerState;
    Thread worker;
    EntityManager* scene;

private:
    friend class Physics;
    void advanceFrame(float frameSeconds, bool readCounter);
    static void deliver(Physics* component, const PhysicsKit::CollisionInfo& info, bool sideA);

    PhysicsKit* simulator;
    ArrayHeap<PhysicsKit::Body*> animatedPool;
    int32_t animatedCount;
    SCList<Physics> components;
    SCList<Joint> joints;
};
