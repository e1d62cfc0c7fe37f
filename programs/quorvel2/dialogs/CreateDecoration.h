// The decoration editor: a modeless tab dialog that builds a new decoration package or
// changes one, with a live 3D preview of its own where clicks pick meshes and function
// objects and handles move, scale and turn the pick; saving runs through the name and
// folder dialog.
#pragma once

#include "dialogs/Dialog.h"

#include "decorations/DecoFunctions.h"
#include "decorations/DecoManager.h"
#include "decorations/DecoPackage.h"

#include "core/BoundingBox.h"
#include "core/DynArray.h"
#include "core/SCList.h"
#include "core/Surface.h"
#include "platform/DialogHyperLink.h"
#include "platform/DialogTab.h"
#include "platform/DialogValueSlider.h"
#include "render/Device.h"
#include "render/EnvMap.h"
#include "render/StructTexture.h"
#include "render/TextureProj.h"
#include "scene/CollisionBody.h"
#include "scene/Editor.h"
#include "scene/MeshTools.h"

#include <d3d9.h>
#include <windows.h>

#include <stdint.h>

class FuncInstInterface;
class Window;

class Dialog::CreateDecoration : public Editor::Interface, public Tab, public TextureProj::Interface
{
public:
    static constexpr int modeCreate = 0;
    static constexpr int modeEdit = 1;
    // The page indices of the tab control.
    enum Page { pageMesh, pageShader, pagePhysics, pageLight, pageFunctions, pageVariation, pageRotation, pageCount };

    // An entry of the pick list and the form of the selection: a mesh or a function object
    // with its distance along the pick ray.
    struct Hit
    {
        Hit() : mesh(nullptr), object(nullptr), distance(0.0f) {}
        Hit(DecoManager::Mesh* m, DecoManager::Functions::BaseFunction* o, float d) : mesh(m), object(o), distance(d) {}
        // Mesh and object go; the distance stays.
        void clear()
        {
            mesh = nullptr;
            object = nullptr;
        }
        bool isEmpty() const { return !mesh && !object; }

        DecoManager::Mesh* mesh;
        DecoManager::Functions::BaseFunction* object;
        float distance;
    };

    // The star every package light is drawn as: line segments from the centre to
    // resolution x resolution points on a sphere of that radius, in managed buffers.
    class LightMarker
    {
    public:
        LightMarker(float radius, int resolution);
        ~LightMarker() { release(); }
        LightMarker(const LightMarker&) = delete;
        LightMarker& operator=(const LightMarker&) = delete;
        // Makes and fills both buffers; without either nothing is filled or drawn.
        void create();
        void release();
        // The star as a line list in colour through the texture factor.
        void draw(const Color& colour);

        float radius;
        int32_t resolution;
        int32_t vertexCount;
        int32_t indexCount;
        IDirect3DVertexBuffer9* vertices;
        IDirect3DIndexBuffer9* indices;
    };

    // The floor of the physics test: a 60 x 1 x 60 box whose top lies at height 0, on an
    // animated (kinematic) body of the preview's pool.
    class PreviewFloor
    {
    public:
        explicit PreviewFloor(EntityManager::PhysicsManager* manager);
        ~PreviewFloor();
        PreviewFloor(const PreviewFloor&) = delete;
        PreviewFloor& operator=(const PreviewFloor&) = delete;

        EntityManager::PhysicsManager* manager;
        EntityManager::CollisionBody body;
        PhysicsKit::Body* animated;
    };

    // Stores itself through slot (the registry's pointer), fills "DefTex", loads the cube map
    // and opens resource 165 modelessly over the owner window. A package that cannot be loaded
    // shows "DecoDamagedCT" and closes the editor at once.
    CreateDecoration(Window* owner, int mode, DecoManager::Package* package, Template** slot);
    ~CreateDecoration() override;

    // Clears the embedded package, releases the default texture, the body and the
    // projections, destroys the dialog and marks the editor for deletion. The edited
    // package itself is not touched.
    void close(INT_PTR result) override;
    void closeTab() override { close(0); }
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The per-frame update: steps and draws the preview; nothing without an editor or view.
    void update();
    // The targets that fit the page and the selection; the Move and Rotate buttons follow.
    void updateManipulators();
    // Positive when a is farther than b, negative otherwise.
    static int compareHits(const Hit& a, const Hit& b);
    // The package mesh carrying the selected flag, or null.
    SCList<DecoManager::Mesh>::Node* getSelectedMesh();
    // Centred over the owner window.
    void placeOverOwner();

    // Editor::Interface.
    void onEditorChanged() override;
    void onEditorDone() override {}
    void pickObject(const Cursor& mouse) override;
    String getTitle() override;
    // The pick itself: the ray from origin along direction.
    void pickRay(const vec3d& origin, const vec3d& direction);

    // TextureProj::Interface.
    void addTexProj(TextureProj* projection) override;
    void removeTexProj(TextureProj* projection) override;

    D3D::Device::SwapChain* getPreviewView() const { return previewView ? previewView->element : nullptr; }
    EnvMap* getEnvMap() { return &envMap; }
    Editor* getEditor() const { return editor; }
    DecoManager::Package* getPackage() const { return package; }
    int getMode() const { return mode; }
    Window* getOwner() const { return owner; }
    const Hit& getSelection() const { return selection; }
    // The last preview frame read back (rows top-down), for the control's painting.
    const surface2d<Color24>& getPreviewImage() const { return previewImage; }
    // Preview frames drawn.
    int getFrameCount() const { return frameCount; }

    // The pages' dialog procedures (they reach the editor through Dialog::getCreateDecoration)
    // and their refreshes, which take a null page as the page the tab keeps.
    static INT_PTR CALLBACK meshPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK shaderPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK physicsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK lightPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK functionsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK variationPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK rotationPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
    void refreshMeshPage(HWND page);
    void refreshShaderPage(HWND page);
    void refreshPhysicsPage(HWND page);
    void refreshLightPage(HWND page);
    void refreshFunctionsPage(HWND page);
    // The page window kept by the tab when page is null or no window.
    HWND pageWindow(HWND page, int index) const;
    // Writes the current move, scale and rotation targets' figures into the Mesh page.
    void showTargetInfo() { onEditorChanged(); }
    // The Mesh page's list: one line per package mesh, and the line of a mesh (none: no line).
    void fillMeshList(HWND page);
    void selectMeshInList(HWND page, DecoManager::Mesh* mesh);
    // The package mesh whose line is selected in the Mesh page's list, or null.
    DecoManager::Mesh* getMeshOfSelectedLine(HWND page);
    // Asks for a model file and appends its meshes (replacing that mesh first when given).
    void addMeshes(HWND page, DecoManager::Mesh* replaced);
    // Appends the meshes of a model file as addMeshes does after the file dialog; the mesh
    // added last, or null.
    DecoManager::Mesh* addMeshesFrom(HWND page, const String& path, DecoManager::Mesh* replaced);
    // Unlinks and deletes the mesh; the selection and the move and scale targets are cleared.
    void removeMesh(DecoManager::Mesh* mesh);
    void openMeshTexture(HWND page, DecoManager::Mesh* mesh);
    // The page values of the selected mesh written into its shader record.
    void applyShaderValues();
    // Physics test: start or restart the fall from height 15, and its end.
    void startSimulation();
    void stopSimulation();
    EntityManager::Entity* getSimulationEntity() const { return simulationEntity; }
    PreviewFloor* getPreviewFloor() const { return previewFloor; }
    // Ask for a sound file and make it the package's own collision or drag sound.
    bool openCollisionSound(HWND page);
    bool openDragSound(HWND page);
    void openLightTexture(HWND page, DecoManager::Light* light);
    // The package's lights after an add or a remove: the manipulators and the page.
    void onLightsChanged();
    // Sets the page values to their starting values.
    void initEditorValues();

    // ---- The Functions page and its Special, System and Game dialogs.
    typedef DecoManager::Functions::Kind FunctionKind;
    // Switches a kind through the block's setter. A kind with a preview: on with no preview
    // yet makes the definition (an existing one stays), the preview instance and its first
    // step, and tells the definition; off with a preview clears what the kind's row asks,
    // deletes the preview, then the definition (the placed decorations are rebuilt). Every
    // other call changes nothing. A kind without a preview only calls the setter.
    void enableKind(FunctionKind kind, bool on);
    void enableLabel(bool on) { enableKind(DecoManager::Functions::Label, on); }
    void enableTranslateBox(bool on) { enableKind(DecoManager::Functions::TranslateBox, on); }
    void enableAccumulation(bool on) { enableKind(DecoManager::Functions::Accumulation, on); }
    void enableFire(bool on) { enableKind(DecoManager::Functions::Fire, on); }
    void enablePortal(bool on) { enableKind(DecoManager::Functions::Portal, on); }
    void enableCamFocus(bool on) { enableKind(DecoManager::Functions::CamFocus, on); }
    void enableTray(bool on) { enableKind(DecoManager::Functions::Tray, on); }
    void enableSnow(bool on) { enableKind(DecoManager::Functions::Snow, on); }
    void enableClock(bool on) { enableKind(DecoManager::Functions::Clock, on); }
    void enableStickyNote(bool on) { enableKind(DecoManager::Functions::StickyNote, on); }
    void enableWallpaper(bool on) { enableKind(DecoManager::Functions::Wallpaper, on); }
    void enableZozazodor(bool on) { enableKind(DecoManager::Functions::Zozazodor, on); }
    void enableURL(bool on) { enableKind(DecoManager::Functions::URL, on); }
    void enableButterflies(bool on) { enableKind(DecoManager::Functions::Butterflies, on); }
    void enableChristmasBalls(bool on) { enableKind(DecoManager::Functions::ChristmasBalls, on); }
    void enableTeddyBear(bool on) { enableKind(DecoManager::Functions::TeddyBear, on); }
    void enableWebRadio(bool on) { enableKind(DecoManager::Functions::WebRadio, on); }
    void enableMailCheck(bool on) { enableKind(DecoManager::Functions::MailCheck, on); }
    void enableWeather(bool on) { enableKind(DecoManager::Functions::Weather, on); }
    void enableIconProjection(bool on) { enableKind(DecoManager::Functions::IconProjection, on); }
    void enableRecycleBin(bool on) { enableKind(DecoManager::Functions::RecycleBin, on); }
    void enableTicTacToe(bool on) { enableKind(DecoManager::Functions::TicTacToe, on); }
    void enableBasketball(bool on) { enableKind(DecoManager::Functions::Basketball, on); }
    void enableDazeZoda(bool on) { enableKind(DecoManager::Functions::DazeZoda, on); }
    void enableMorris(bool on) { enableKind(DecoManager::Functions::Morris, on); }
    // The kind has a preview instance in the editor (online kinds act as setters only).
    static bool hasPreview(FunctionKind kind);
    // The kind's preview instance, or null.
    FuncInstInterface* getPreviewInstance(FunctionKind kind) const;
    // The preview instances of the package's kinds, in the editor's opening order.
    void enablePreviews();
    // Every preview instance goes; the definitions stay and forget it.
    void deletePreviews();
    // Reads the page (a page that is no window: the tab's) into the block and the kinds, then
    // the enabled states and the manipulators.
    void applyFunctionsPage(HWND page);
    // The packages of the block's variation class into the list, and the variation package.
    void fillVariationList(HWND page);
    // The package of the list's selected line, or null.
    DecoManager::Package* getSelectedVariation(HWND page);
    static INT_PTR CALLBACK specialDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK systemDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK gameDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The dialog's boxes into the kinds (and the web-search flag), then its enabled states.
    void applySpecialDialog(HWND window);
    // The boxes into the category, then the recycle bin and the icon projection.
    void applySystemDialog(HWND window);
    // The boxes into the game kinds and the category ("Game" with any, else empty).
    void applyGameDialog(HWND window);
    // The open copies of the three dialogs take their boxes from the package again.
    void syncFunctionDialogs(HWND except);

    // The name and folder dialog (resource 271): title and category, then the save.
    static INT_PTR CALLBACK setNameAndFolderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The category button of a category number; 0 for none.
    static int categoryButton(int category);

    int32_t mode;
    Window* owner;
    D3D::Device::SwapChainNode* previewView;
    // The hidden window the preview's swap chain was made on.
    HWND renderWindow;
    Editor* editor;
    EnvMap envMap;
    DecoManager::Package* package;
    DecoManager::Package embeddedPackage;
    DecoManager::Package* variationPackage;
    EntityManager::CollisionBody simulationBody;
    StructTexture defaultTexture;
    // Set by the Mesh page after its file dialogs: the next button release is swallowed.
    int32_t swallowClick;
    SCList<TextureProj> projections;
    Hit selection;
    DialogTools::HyperLink hyperlink;
    DialogTools::HyperLink nameHyperlink;
    // Page values and their editors, in the order the pages use them.
    int32_t mipmapLevels;
    float gouraudFactor;
    int32_t alphaReference;
    int32_t reflectionPower;
    float textureScaling;
    float specularPower;
    float transparency;
    Color diffuse, ambient, emissive, specular;
    Color lightColour;
    float lightPower;
    float coneAngle;
    float flicker;
    int32_t shadowResolution;
    int32_t initialRotation[3];
    DialogTools::IntValueSlider mipmapSlider;
    DialogTools::ValueSlider gouraudSlider;
    DialogTools::ValueSlider scalingSlider;
    DialogTools::ValueSlider specularSlider;
    DialogTools::ValueSlider transparencySlider;
    DialogTools::IntValueSlider alphaSlider;
    DialogTools::IntValueSlider reflectionSlider;
    DialogTools::ValueSlider frictionSlider;
    DialogTools::ValueSlider restitutionSlider;
    DialogTools::ValueSlider linearSlider;
    DialogTools::ValueSlider angularSlider;
    DialogTools::ValueSlider massSlider;
    DialogTools::ValueSlider powerSlider;
    DialogTools::ValueSlider coneSlider;
    DialogTools::ValueSlider flickerSlider;
    DialogTools::IntValueSlider shadowSlider;
    DialogTools::IntValueSlider rotationSliders[3];
    LightMarker lightMarker;
    // The physics test: the entity falling in the preview and its floor; null while idle.
    EntityManager::Entity* simulationEntity;
    PreviewFloor* previewFloor;
    // The play buttons' font.
    HFONT playFont;
    // The kinds' preview instances (owned, null while off) and the box the Snow preview fills.
    FuncInstInterface* previews[DecoManager::Functions::kindCount];
    bbox3d snowArea;
    // The edited package could not be loaded.
    int32_t damaged;
    // close ran: the registry deletes the editor at its next update.
    int32_t closed;

private:
    void initDialog();
    // Binds the slider editors to their values and ranges.
    void initSliders();
    void setTexts();
    // The page change: editor on or off, manipulators, the page's refresh.
    void onPageChanged();
    void refreshPage(int index);
    // The drawing steps of update.
    void drawPreview(const matrix3d& world);
    // A spot light's cone: lines from its position to the far corners and around them.
    void drawCone(const DecoManager::Light& light);
    // The frame read back and painted into control 1168.
    void showPreviewFrame();
    // The preview's back buffer as drawn into image; false when it cannot be read.
    static bool readBackFrame(D3D::Device::SwapChain* view, surface2d<Color24>& image);
    // The 13 function objects of the package in picking order (absent ones null).
    void listObjects(DecoManager::Functions::BaseFunction* (&objects)[13]);
    static LRESULT CALLBACK previewControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);

    Template** slot;
    WNDPROC previewControlDefault;
    surface2d<Color24> previewImage;
    int frameCount;
    int32_t cameraPositionMode;
    // The manipulators last allowed on the editor.
    int32_t allowedTools;
};
