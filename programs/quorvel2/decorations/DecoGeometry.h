// A collision shape of a decoration mesh (box, sphere or cylinder) with its offset, scale
// and rotation, and the collision-body geometry it drives while attached.
#pragma once

#include "core/OrientedBox.h"
#include "core/SCList.h"
#include "decorations/DecoManager.h"
#include "scene/CollisionBody.h"
#include "scene/EditorInterfaces.h"

class FileInterface;

class DecoManager::Geometry : public EntityManager::CollisionBody::Geometry::Interface,
                              public EditorJustificationInterface,
                              public EditorScaleInterface,
                              public EditorRotationInterface
{
public:
    typedef EntityManager::CollisionBody Body;

    // Defaults; with a body it attaches at once (no second owner).
    explicit Geometry(Body* body);
    // The body geometry is left alone (see detachFromBody).
    ~Geometry() override;
    Geometry(const Geometry&) = delete;
    Geometry& operator=(const Geometry&) = delete;

    // Scales the kit values by this shape's scale (box: all three sizes; sphere: the
    // diameter by x; cylinder: none), then adds offset and rotation.
    void adjust(int kind, Body::GeometryValues& values) override;

    // A new geometry of the body with this shape as first owner and secondOwner as second;
    // it becomes the body geometry.
    void attach(Body* body, Body::Geometry::Interface* secondOwner);
    // Removes the body geometry from its body (the editor deletes an attached shape).
    void detachFromBody();
    bool isAttached() const { return bodyNode != nullptr; }
    Body::Geometry* getBodyGeometry() const { return bodyNode ? bodyNode->element : nullptr; }
    // Box: size and centre of the axis-aligned box around meshBox; sphere: its largest
    // extent at the centre; cylinder: nothing. Nothing while not attached.
    void fitToMesh(const OrientedBox& meshBox);
    void setMaterial(int index);
    int getKind() const;
    void setKind(int value);
    // Offset and rotation 0, scale 1.
    void reset();
    // The body geometry's outline: light green when selected, else white.
    void draw(const matrix3d& bodyMatrix) const;

    // Tags 1 to 4 and 0; false when the file took fewer bytes.
    bool write(FileInterface& file) const;
    // Tags until 0 or a failed read; false when the record ended without its tag 0.
    bool read(FileInterface& file);

    // Editor interfaces.
    void getPosition(vec3d& out) override { out = offset; }
    void setPosition(const vec3d& position) override { offset = position; }
    void getPivot(vec3d& out) override;
    int getScaleAxes() override;
    void getBox(OrientedBox& out) override;
    float getSizeX() override { return scale.x; }
    float getSizeY() override { return scale.y; }
    float getSizeZ() override { return scale.z; }
    void setSizeX(float size) override { scale.x = size; }
    void setSizeY(float size) override { scale.y = size; }
    void setSizeZ(float size) override { scale.z = size; }
    void getRotation(vec3d& angles) override { angles = rotation; }
    void getCenter(vec3d& out) override { getPivot(out); }
    void setRotation(const vec3d& angles) override { rotation = angles; }

    int32_t selected;
    vec3d offset;
    vec3d scale;
    vec3d rotation;
    int32_t kind;
    OrientedBox box;

private:
    SCList<Body::Geometry>::Node* bodyNode;
};
