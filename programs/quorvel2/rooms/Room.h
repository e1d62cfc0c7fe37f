// One 3D desktop: walls, floor and ceiling showing one shell folder's items, with its
// decorations, sun, lens flare and camera; built while a window shows it.
#pragma once

#include "decorations/CameraInterface.h"
#include "decorations/DecorationRoom.h"
#include "decorations/ObjectInterfaces.h"

#include "items/FolderRoom.h"

#include "core/BoundingBox.h"
#include "core/Color.h"
#include "core/Matrix.h"
#include "core/String.h"
#include "core/Vector.h"

#include <stdint.h>

class Raster;
class TextureProj;
class IconManager;
#include "decorations/Design.h"

class Window;

class Room : public RenameInterface, public CameraInterface, public DecorationRoom, public FolderRoom
{
public:
    class Settings;
    class Camera;
    class Mesh;
    class EntityManager;
    class Sun;
    class LensFlare;
    class Preview;

    // Milliseconds from activation to the preview capture.
    static const int previewDelay = 3000;
    // The smallest and largest float, the free distance and gain bounds of findFreePlace.
    static const float largest;

    // The parts, each given the room; the settings on fileName. Unless isNew the stored
    // header is read at once (registry copy first, then the file).
    Room(const String& fileName, int32_t isNew);
    ~Room() override;
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    const String& getFileName() const;
    Camera* getCamera() { return camera; }
    Settings* getSettings() { return settings; }
    EntityManager* getEntityManager() { return entityManager; }
    Mesh* getMesh() { return mesh; }
    Sun* getSun() { return sun; }
    LensFlare* getLensFlare() { return lensFlare; }
    Window* getWindow() override { return window; }
    FolderRoom* getFolderRoom() override { return this; }
    // The placement raster while the room is built, else null.
    Raster* getRaster() override { return raster; }
    void setWindow(Window* shownBy) { window = shownBy; }
    int32_t getViewSurface() const { return viewSurface; }
    int32_t isViewZoomed() const { return viewZoomed; }
    int32_t getIsNew() const override { return isNew; }
    // The area selection's fill (0) and outline (1) colours of the room's design.
    const Color& getSelectionColour(int index) const { return index ? designColor2 : designColor1; }
    // The floor's mirror strength: the reflection of the design when it was last applied, 0
    // without a design.
    int32_t getMirrorStrength() const { return design ? reflection : 0; }
    // The design editor sets them directly: fill (0) or outline (1).
    void setSelectionColour(int index, const Color& colour) { (index ? designColor2 : designColor1) = colour; }
    // The room's icons: the folder model of its folder.
    IconManager* getIconManager() override { return iconManager; }

    // Builds the room for its window's render view around centre: settings, camera, walls,
    // lens flare, sun, raster, the decorations of the stored records and the icons; the
    // preview capture follows previewDelay later. Nothing without a window.
    void activate(const vec3d& centre);
    // Throws away what activate built; the settings stay.
    void release();
    // Per frame: the sun, then the lens flare.
    void frameUpdate();
    // The walls into the window's view (the floor mirrored when the global setting and
    // withReflection ask for it), then with withProjections the lights on the walls.
    void render(bool withProjections, bool withReflection);
    // A light or projection of an object reaches the walls, the sun and the lens flare.
    void addTextureProjection(TextureProj* projection);
    // The walls record their state blocks again.
    void refreshMesh();
    // The window's standby states, handed to every object (see Decoration::onIdle). onIdle:
    // true when an object keeps time on the resting passes.
    bool onIdle(bool cursorMoved);
    // The events that a change of the room's folder signals, into out (at most max); their number.
    int collectWatchEvents(HANDLE* out, int max) const;
    void onHidden();

    // The wall view after a double-click on surface 0 to 5 (7: none): with a surface the
    // camera turns to the room as its target.
    void setView(int32_t surface, int32_t zoomed, const vec3d& point);
    // The wall view's camera matrix: straight at the viewed face with all of it in view
    // (towards zoomPoint when zoomed); for the floor the room camera's own matrix.
    matrix3d& getCameraMatrix(matrix3d& out) override;
    // The four corners of a face of box (box-face order); other faces leave corners as they are.
    static void getFaceCorners(const bbox3d& box, int32_t face, vec3d corners[4]);

    // Fills the settings of a room the room manager creates and saves the room file.
    void setup(const String& windowName, const String& name, const String& folder, const String& designName,
               int32_t active, bool forceSave);
    // Saves the room file with force.
    void saveSettings();
    // The room's name becomes text; 1.
    int32_t rename(const String& text);
    // The room shows the folder at path; a built room loads the new folder's icons at once.
    // False when the path is unchanged.
    bool setFolder(const String& path);
    // Renaming: the room's name with the texts of "RenameRoomDlg" and "RenameRoomEdit".
    void getRenameTexts(String& current, String& title, String& label) override;
    // The room takes the name (no check) and saves its file.
    void applyRename(const String& newName) override;
    // A design was renamed from oldName: a room that wears it (by name, letter case ignored,
    // or as its design) names it anew and saves its file.
    void followDesignRename(const String& oldName, Design::Package* renamed) override;
    // Seconds between design changes; the next change is scheduled anew.
    void setDesignInterval(int32_t seconds);
    // The room settings' take-over in one stored change: the folder (setFolder), the name, the
    // design shuffle and its wait (setDesignInterval); the file is written, so a room that is
    // not built keeps them too.
    void applySettings(const String& folder, const String& name, int32_t designRotation, int32_t designInterval);
    // Designs: with takeLook the walls take the design's surfaces and the room its icon
    // colours; the settings name the design and the window takes its selection colour and
    // font. Null drops the design (it is being deleted) and keeps the look.
    void applyDesign(Design::Package* worn, bool takeLook);
    // The room's look as it stands (surface textures and repeats, icon colours, mirror
    // strength, the design it wears and its stored name), for putting back unchanged.
    class Look;
    void keepLook(Look& out) const;
    void restoreLook(const Look& look);
    // Design rotation, every 64th frame: the window index of count schedules the first
    // change; a due change picks a random design for the window to switch to.
    void update(int32_t index, int32_t count);
    Design::Package* getDesign() const { return design; }

    // The room box: the walls' bounding box while the room is built, else an empty box.
    const bbox3d& getRoomBox() const override;

    // A point on the floor for a placement kind 0 to 5 of an object of bounding radius
    // radius; the zero vector for another kind.
    vec3d& getTopPosition(vec3d& position, int32_t kind, float radius) const;
    // The pose of a room light in corner 0 to 3.
    matrix3d& getCornerMatrix(int32_t corner, matrix3d& matrix) const;
    // The same two for a given room box.
    static vec3d& topPositionIn(const bbox3d& box, vec3d& position, int32_t kind, float radius);
    static matrix3d& cornerMatrixIn(const bbox3d& box, int32_t corner, matrix3d& matrix);

    // Where the screen test of findFreePlace projects to: a view-projection matrix and the
    // back buffer's size in pixels.
    struct Screen
    {
        matrix3d viewProjection;
        int32_t width;
        int32_t height;
    };
    // The free-place search over a 65 x 65 grid of one plane of box (the floor, or with
    // vertical the wall at max y): the point that gains most distance from the others
    // (positions, and extra when given) over its distance from origin, farther than
    // minFree from them, on the screen when screen is given; blended with origin.
    static vec3d& findFreePlaceAmong(vec3d& out, const bbox3d& box, const vec3d* positions, int32_t count,
                                     const vec3d& origin, const vec3d* extra, bool vertical, float blend,
                                     float minFree, float margin, const Screen* screen);

    // The room as the decorations see it (RoomDecorationSide.cpp; getWindow, getRoomBox,
    // getTopPosition, addTextureProjection, applyDesign and getDesign are the room's own).
    SCList<BaseEntity>* getEntityList() override;
    void removeEntity(BaseEntity* entity) override;
    void unselectEntities() override;
    void changeDecoPackage(Decoration* decoration, int index) override;
    vec3d& findFreePlace(vec3d& out, const vec3d* positions, int32_t count, const vec3d& origin, float blend,
                         float minFree, float margin) override;
    bool nextFloorCell(vec3d& point, int& layer) override;
    bool getRasterPlacement(matrix3d& out) override;
    bool hasWalls() const override { return mesh != nullptr; }
    plane3d getWallPlane(int face) const override;
    vec3d keepInside(const bbox3d& box, int face, bool skip) const override;
    int intersectWalls(const vec3d& origin, const vec3d& direction, vec3d* point) const override;
    bool isCameraFollowing(const CameraInterface* target) override;
    bool startCameraFollow(CameraInterface* target) override;
    bool endCameraFollow() override;
    void saveRoomSettings() override;
    void detachSelectedIcons() override;

    // When the first design change after scheduling falls: interval seconds from now, the
    // windows spread evenly over the interval by index of count.
    static uint32_t firstDesignChange(int32_t intervalSeconds, uint32_t now, int32_t index, int32_t count);
    // True when the clock has passed the moment next (signed difference, so the 49.7-day
    // wrap of the millisecond clock does not stop the rotation).
    static bool isDue(uint32_t now, uint32_t next);

    // The placement raster on the room's walls and floor, made by activate (RoomRaster.cpp).
    void createRaster();
    void releaseRaster();

    // ---- The room as its icons, grab and virtual spaces see it (RoomItems.cpp).
    Room* asRoom() override { return this; }
    const String* getItemPackageNames() override;
    bool hidesSystemIcon(int32_t kind) override;
    const String* getFolderPath() override;
    SCList<BaseEntity>* getObjects() override;
    Decoration* findPutHereTray(bool force) override;
    D3D::Device::SwapChain* getObjectView() override;
    void releaseAllObjects() override;
    void collectObjectRecords(SCList<BaseEntityData>& records) override;
    bool hasWalls() override { return mesh != nullptr; }
    int32_t surfaceAlong(const vec3d& start, const vec3d& direction) override;
    void sleepWalls() override;

private:
    class RasterSource;

    // True while activate's objects exist (the room lights at least).
    bool isBuilt();
    // Around a change of the stored settings: a room that is not built reads its stored
    // records first (returns false), so that the end writes the file whole and drops them.
    bool beginStoredChange();
    void endStoredChange(bool built);

    Color designColor1;
    Color designColor2;
    // The mirror strength taken from the design when it was applied.
    int32_t reflection;
    Window* window;
    Camera* camera;
    Sun* sun;
    Mesh* mesh;
    LensFlare* lensFlare;
    Settings* settings;
    EntityManager* entityManager;
    IconManager* iconManager;
    RasterSource* rasterSource;
    Raster* raster;
    int32_t viewSurface;
    int32_t viewZoomed;
    int32_t isNew;
    vec3d zoomPoint;
    uint32_t nextDesignChange;
    Design::Package* design;
    Design::Package* lastRotationDesign;
};
