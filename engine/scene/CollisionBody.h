// The collision shape of an entity: boxes, spheres and cylinders, each with its own place,
// rotation and size, bound to the entity's rigid body or to an animated body of the pool.
#pragma once

#include <stdint.h>

#include "core/Color.h"
#include "core/Matrix.h"
#include "core/OrientedBox.h"
#include "core/SCList.h"
#include "scene/EntityManager.h"
#include "scene/PhysicsKit.h"

class EntityManager::CollisionBody
{
public:
    class Geometry;

    // What reaches the kit for one geometry; providers may change it.
    struct GeometryValues {
        vec3d position;
        vec3d rotation;
        vec3d size;
        float diameter;
        float height;
        int32_t material;
    };

    class Geometry
    {
    public:
        class Interface
        {
        public:
            virtual ~Interface() = default;
            virtual void adjust(int kind, GeometryValues& values) = 0;
        };

        Geometry(CollisionBody* owner, Interface* provider, Interface* secondProvider);
        // Removes its kit geometry first.
        ~Geometry();
        Geometry(const Geometry&) = delete;
        Geometry& operator=(const Geometry&) = delete;

        void setBox(const vec3d& position, const vec3d& rotation, const vec3d& size);
        // Size = the box's extents, position = its centre.
        void setBoxFromBounds(const bbox3d& box);
        // Diameter = the largest extent, position = the centre.
        void setSphereFromBounds(const bbox3d& box);
        void setMaterial(int index) { material = index; }
        void setKind(int k) { geometryKind = k; }
        int kind() const { return geometryKind; }
        // Hands the effective values to the kit geometry (when there is one).
        void apply();
        void getOrientedBox(OrientedBox& out) const;
        // Editor outline on the current device at the geometry's matrix (from the effective
        // values) times the body matrix: a box's edges, a wire sphere of half the diameter;
        // cylinders are not drawn. Leaves the world transform set to the shape's.
        void draw(const matrix3d& bodyMatrix, Color colour) const;
        // The geometry's values after the providers.
        GeometryValues effectiveValues() const;
        // Makes the kit geometry on the bound body when there is none.
        void createKitGeometry();
        void removeKitGeometry();

        vec3d position;
        vec3d rotation;
        vec3d size;
        float diameter;
        float height;
        int32_t material;
        CollisionBody* collisionBody;
        PhysicsKit::Geometry* kitGeometry;
        Interface* provider;
        Interface* secondProvider;
        matrix3d matrix;
        int32_t geometryKind;

    private:
        void rebuildMatrix(const GeometryValues& values);
        PhysicsKit::Body* kitBody;
    };

    CollisionBody();
    ~CollisionBody();
    CollisionBody(const CollisionBody&) = delete;
    CollisionBody& operator=(const CollisionBody&) = delete;

    // A new box geometry at the end; its kit geometry is made at once when the body is bound.
    SCList<Geometry>::Node* addGeometry(Geometry::Interface* provider, Geometry::Interface* secondProvider);
    // Binds to the entity's rigid body (when it has one and none is bound), makes the kit
    // geometries and sets the mass properties.
    void attachToRigidBody(Entity* entity);
    void attachToAnimatedBody(PhysicsKit::Body* body);
    // Removes every kit geometry and forgets both bodies.
    void detach();
    void applyGeometries();
    void setMaterial(int index);
    // The first geometry's box grown along its axes to enclose the others; out is left as it
    // was without geometries.
    void getBounds(OrientedBox& out) const;
    // Rigid: inertia (2/3) mass L^2 from the merged box of the geometries; both: bounds.
    void updateMass();
    void clear();

    PhysicsKit::Body* bound() const { return rigidBody ? rigidBody : animatedBody; }

    SCList<Geometry> geometries;
    PhysicsKit::Body* rigidBody;
    PhysicsKit::Body* animatedBody;
};
