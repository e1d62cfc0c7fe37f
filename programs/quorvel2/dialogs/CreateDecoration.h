// The decoration editor: a modeless tab dialog that builds a new decoration package or
// changes one, with a live 3D preview of its own where clicks pick meshes and function
// objects and handles move, scale and turn the pick; saving runs through the name and
// folder dialog.
#pragma once

#include "dialogs/Dialog.h"

#include "decorations/DecoFunctions.h"
#include "decorations/DecoManager.h"
#include "decorations/DecoPackage.h"

#include "core/DynArray.h"
#include "core/SCList.h"
#include "core/Surface.h"
#include "platform/DialogHyperLink.h"
#include "platform/DialogTab.h"
#include "render/Device.h"
#include "render/EnvMap.h"
#include "render/StructTexture.h"
#include "render/TextureProj.h"
#include "scene/CollisionBody.h"
#include "scene/Editor.h"
#include "scene/MeshTools.h"

#include <windows.h>

#include <stdint.h>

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
    // The Mesh page's list: one line per package mesh, and the line of a mesh (none: no line).
    void fillMeshList(HWND page);
    void selectMeshInList(HWND page, DecoManager::Mesh* mesh);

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
    // The edited package could not be loaded.
    int32_t damaged;
    // close ran: the registry deletes the editor at its next update.
    int32_t closed;

private:
    void initDialog();
    void setTexts();
    // The page change: editor on or off, manipulators, the page's refresh.
    void onPageChanged();
    void refreshPage(int index);
    // The drawing steps of update.
    void drawPreview(const matrix3d& world);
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
