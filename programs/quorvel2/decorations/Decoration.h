// A placed decoration: one 3D object of a decoration package (and its style package) in a
// room, with its meshes, lights, function instances, glow, mouse handling, camera follow,
// tooltip and room-file record. Icon bodies are decorations too.
#pragma once

#include "core/ArrayHeap.h"
#include "core/SCList.h"
#include "decorations/BaseEntity.h"
#include "decorations/CameraInterface.h"
#include "decorations/DecoManager.h"
#include "decorations/DecorationItem.h"
#include "decorations/FunctionManager.h"
#include "decorations/GlowManager.h"
#include "decorations/ObjectInterfaces.h"
#include "decorations/SpaceHandle.h"

#include <stdint.h>

class DecorationLight;
class EnvMap;
class GrabInterface;
class DialogMenu;
class Shader;

class Decoration : public BaseEntity, public CameraInterface, public TooltipInterface
{
public:
    // One drawn mesh of the decoration: who added it (0 package, 1 style package, 2 to 9 and
    // -1 the function kinds), its sub-entity (owned by the entity) and its data.
    struct Mesh
    {
        Mesh() : kind(0), subEntity(nullptr), data(nullptr) {}
        int32_t kind;
        EntityManager::SubEntity* subEntity;
        void* data;
    };

    // Built at once when a room is given (build with the room window's environment map).
    Decoration(D3D::Device::SwapChain* view, Room* room, DecoManager::Package* package,
               DecoManager::Package* stylePackage, BaseEntityData* data, int mode, bool place, bool movable,
               DecorationItem* item);
    // release, then the members.
    ~Decoration() override;

    // Meshes, function instances, rigid body, shapes and lights of the package. A decoration
    // that gets no rigid body is marked for removal (see isMarkedForRemoval).
    void build(int mode, BaseEntityData* data, bool place, EnvMap* envMap);
    // Takes the decoration down (meshes, lights, instances, glow, grab, shapes); build makes
    // it again.
    void takeDown();
    // The instances' onRemove, then the room's entity list deletes it.
    void remove();
    // The style and room-light menus offer, and the record keeps, this many packages.
    static const int maxMenuPackages = 16;
    // A cut or hidden icon's body keeps this part of its material's alpha.
    static constexpr float cutAlpha = 0.4f;

    // The style of that index in the package's style group (16 at most).
    void selectStyle(int index, EnvMap* envMap);
    // The packages of the style group, the first 16; their number.
    int getStylePackages(DynArray<DecoManager::Package*>& out);
    // The light dialog of the light at index for the window; nothing past the list.
    void openLightDialog(int index, Window* window);
    // The light nearest to point and its index; null and -1 without lights.
    DecorationLight* findNearestLight(const vec3d& point, int& index);
    // The first entry of the kind that has a sub-entity, or null.
    Mesh* findMesh(int kind);
    void updateShaders();
    void updateLights();
    void onHidden();
    // A resting window's pass: flickering lights and a clock always, the other functions (the
    // caption that fades towards the cursor) only when the cursor moved since the last pass.
    // True when the decoration keeps time on these passes (a clock, a picture frame).
    bool onIdle(bool cursorMoved);
    bool isAtRest() const { return !isMoving(); }
    bool canIdle() const;
    // The room camera follows the decoration (mode 3) or returns to its remembered mode.
    void startCameraFocus();
    void endCameraFocus();
    // The window's command for the decoration of its menu context: 30013 remove, then for
    // other commands the instances' onCommand and the style (30014-30029), light power
    // (30748-30779) and room-light (30075-30090) ranges. True when the command was the
    // decoration's.
    bool runCommand(int command, Window* window);
    void deletePin() { functions.dropPin(); }
    void toggleFixation() { functions.toggleFixation(); }
    void pin(BaseEntityData* data) { functions.pin(data); }
    bool isPinFacing() const { return functions.isPinFacing(); }
    // 0, 1 or 2: the row of the package's orientation that stands on z.
    int getFacingAxis() const;
    vec3d& getFacingVector(vec3d& out) const;
    // The height offset of the package with its orientation.
    float getHeightOffset() const;
    // The bound target hears every left press on the decoration as onLeftButtonDown (target:
    // the decoration, farPoint: the hit point; true refuses the press and the grab) and the end
    // of a grab of the decoration as onLeftButtonUp.
    void setGrabTarget(GrabInterface* target) { grabTarget = target; }
    // The last left press was refused by the grab target.
    bool isGrabRefused() const { return grabRefused != 0; }
    // Without a grab target, or when its onHover (target: the decoration) answers true: the
    // decoration shows its tooltip and hover cursor.
    bool showsTooltip();
    // A box shape of the box's size along the matrix's axes at its translation.
    EntityManager::CollisionBody::Geometry* addCollisionBox(const bbox3d& box, const matrix3d& placement);
    // A function kind's mesh (kind 2 to 9, -1) with the callbacks of its kind.
    Mesh* addMesh(Entity::SourceMesh& mesh, const matrix3d& matrix, int kind, void* data);
    // The same with the kind's own render set-up and clean-up.
    Mesh* addMesh(Entity::SourceMesh& mesh, const matrix3d& matrix, int kind, void* data, ShaderCallback setup,
                  DrawCallback cleanup);
    // The package's (or style package's) meshes as sub-entities; without recordShaders the
    // caller records their shaders afterwards (an icon's body, once at the end of its build).
    void addMeshes(SCList<DecoManager::Mesh>& list, bool fromStyle, EnvMap* envMap, bool recordShaders);

    bool hasFunction(int32_t bit) const { return functions.has(bit); }
    FunctionManager::Function* findFunction(int32_t bit) { return functions.find(bit); }
    FunctionManager& getFunctions() { return functions; }
    DecoManager::Package* getDecoPackage() const { return package; }
    DecoManager::Package* getStylePackage() const { return stylePackage; }
    // The style package is going: the decoration no longer refers to it (a rebuild then
    // takes the default style, when there is one).
    void forgetStyle() { stylePackage = nullptr; }
    DecorationItem* getItem() const { return item; }
    SCList<DecorationLight>& getLights() { return lights; }
    int32_t getMeshCount() const { return meshCount; }
    Mesh* getMeshEntry(int index) { return meshes.at(index); }
    GlowManager::Handle& getGlow() { return glow; }
    // Virtual spaces: opens a folder as this decoration's space (anchored at its centre);
    // false when none opened.
    bool openVirtualSpace(const ItemIDList& folder, DelimiterInterface* filter, void* filterValue);
    SpaceHandle& getVirtualSpace() { return virtualSpace; }
    // Set when the build could not make a rigid body: the owner deletes the decoration.
    bool isMarkedForRemoval() const { return markedForRemoval != 0; }

    int onMouse(EntityManager::SubEntity* hit, const MouseRecord& record) override;
    // The cursor ray of the record meets the translate box before the picked point.
    bool onTranslateBox(const MouseRecord& record);
    void preRender() override;
    void postRender() override;
    void frameUpdate() override;
    bool isSelected() const override;
    bool hasItem() const override { return item != nullptr; }
    BasePackage* getPackage() override;
    D3D::Device::SwapChain* getSwapChain() override { return view; }
    void writeData(BaseEntityData& record) override;
    void refresh() override { functions.refresh(); }
    // The "WebSearch" text, else the right-click hint as the instances extend it.
    void getTooltipText(String& out) override;
    float getMaxScale() override;
    virtual void onMouseDown(const MouseRecord& record);
    virtual bool isPreview() const { return false; }

    // The grab let go: the instances, then the base.
    void releaseGrab() override;
    // Glowing as a drop target: the window's glow around the whole decoration.
    void setDropGlow(bool on) override;

    matrix3d& getCameraMatrix(matrix3d& out) override;
    bool getTooltipAnchor(vec3d& position) override;

protected:
    void getPackagePlacement(matrix3d& transform, bbox3d& bounds) override;
    void startUprightTask(const vec3d& point, const vec3d& direction, const vec3d& up) override;
    void placeByFunctions(matrix3d& m, BaseEntityData* data, float h) override;
    void afterPlace() override;

private:
    // The context menu of a decoration without an item: styles, light power, the function
    // entries, room lights and Delete; then shown and its command run.
    void buildContextMenu(EntityManager::SubEntity* hit, const MouseRecord& record, DialogMenu& menu,
                          DialogMenu& styles, DialogMenu& roomLights);
    void showContextMenu(EntityManager::SubEntity* hit, const MouseRecord& record);

    // The render set-ups of the mesh kinds, and the default clean-up.
    static void decorationShaderSetup(EntityManager::Entity* owner, void* part, Shader& material);
    static void wrappingSetup(EntityManager::Entity* owner, void* part, Shader& material);
    static void clampingSetup(EntityManager::Entity* owner, void* part, Shader& material);
    static void defaultCleanup(EntityManager::Entity* owner, void* part, Shader& material);

    D3D::Device::SwapChain* view;
    DecoManager::Package* package;
    ArrayHeap<Mesh> meshes;
    int32_t meshCount;
    DecoManager::Package* stylePackage;
    SCList<DecorationLight> lights;
    FunctionManager functions;
    DecorationItem* item;
    GrabInterface* grabTarget;
    int32_t grabRefused;
    GlowManager::Handle glow;
    // Virtual spaces: the space this decoration opened.
    SpaceHandle virtualSpace;
    int32_t savedDrawState;
    int32_t markedForRemoval;
};
