// The decoration editor's frame: creation through the registry, the preview view on control
// 1168 with its editor, the tab pages, the buttons and the closing paths.
#include "dialogs/CreateDecoration.h"

#include "base/LanguageManager.h"
#include "decorations/DecoMesh.h"
#include "dialogs/DialogHost.h"

#include "resources/CreateDecorationResources.h"
#include "resources/DesignResources.h"

#include "core/CrashTrace.h"
#include "core/Resolution.h"
#include "core/Resource.h"
#include "platform/Modal.h"
#include "platform/Window.h"
#include "render/SwapChain.h"
#include "scene/EntityManager.h"
#include "scene/PhysicsManager.h"

#include <commctrl.h>

#include <new>

// Runs the decoration editor as a tabbed dialog with a live 3D preview. The registry holds at most
// one editor; its constructor enters itself there, then opens the dialog, whose initialisation
// builds the preview view, loads the package and adds the pages. Page changes and buttons steer
// the preview's editor object, which receives mouse messages the dialog has not consumed. Previews
// depend on package definitions and on the view, so each closing path deletes them before either
// goes. Closing only requests deletion, and the object lives on until the registry or a new
// request deletes it.
TRACE_FILE(L"dialogs/CreateDecoration.cpp");

namespace {

const int languageChanged = WM_USER + 20;
const int helpPoints = 11;
// The scene members the preview draws with.
const int previewFeatures = D3D::Device::SwapChain::featureUserInterface | D3D::Device::SwapChain::featureSprites |
                            D3D::Device::SwapChain::featureEntities | D3D::Device::SwapChain::featureParticles;

void setItemText(HWND dialog, int id, const wchar_t* key)
{
    SetDlgItemTextW(dialog, id, LanguageManager::getText(key).getText());
}

} // namespace

Dialog::CreateDecoration* Dialog::getCreateDecoration() const
{
    return static_cast<CreateDecoration*>(kinds[createDecorationKind]);
}

// Returns the open editor, or builds a new one in the registry slot. A null result means that the
// allocation failed or that the editor closed itself during construction, as it does for a damaged
// package.
Dialog::CreateDecoration* Dialog::createCreateDecoration(Window* owner, int mode, BasePackage* package)
{
    TRACE_HERE();
    // An editor that is open stays with its package and mode.
    if (CreateDecoration* open = getCreateDecoration()) {
        if (open->hwnd && IsWindow(open->hwnd)) {
            // A deletion requested earlier must not hit the editor that is handed out again, so
            // its pending bit is cleared.
            destroyMask &= ~createDecorationBit;
            return open;
        }
        // A closed one waits for its deletion; the new request gets a new editor.
        delete open;
        kinds[createDecorationKind] = nullptr;
        destroyMask &= ~createDecorationBit;
    }
    // A package of another kind becomes null here, and the constructor then falls back to creating
    // a new decoration.
    DecoManager::Package* decoration =
        package && package->isDecoration() ? static_cast<DecoManager::Package*>(package) : nullptr;
    placers[createDecorationKind] = &placeOver<CreateDecoration>;
    // The result of new is not kept because the constructor writes the object into the slot
    // itself. The slot has to be filled that early, since the preview's window procedure looks the
    // editor up there while the dialog is still being built.
    new (std::nothrow) CreateDecoration(owner, mode, decoration, &kinds[createDecorationKind]);
    CreateDecoration* made = getCreateDecoration();
    return made && !made->closed ? made : nullptr;
}

// Editing needs both the edit mode and a package; any other combination opens the editor for
// creating.
void Dialog::openCreateDecoration(Window* window, BasePackage* package, int mode)
{
    createCreateDecoration(window, mode == CreateDecoration::modeEdit && package ? CreateDecoration::modeEdit
                                                                                 : CreateDecoration::modeCreate,
                           package);
}

void Dialog::updateCreateDecoration()
{
    if (CreateDecoration* editor = getCreateDecoration())
        editor->update();
}

Dialog::CreateDecoration::CreateDecoration(Window* ownerWindow, int editMode, DecoManager::Package* edited,
                                           Template** registrySlot)
    : Tab(IDC_DECO_TABS), mode(editMode == modeEdit && edited ? modeEdit : modeCreate), owner(ownerWindow),
      previewView(nullptr), renderWindow(nullptr), editor(nullptr), envMap(nullptr, EnvMap::kindStatic, false), package(nullptr),
      embeddedPackage(String()), variationPackage(nullptr), swallowClick(0), mipmapLevels(0), gouraudFactor(0.2f),
      alphaReference(0), reflectionPower(0), textureScaling(0.0f), specularPower(0.0f), transparency(0.0f),
      lightPower(0.0f), coneAngle(0.0f), flicker(0.0f), shadowResolution(256), initialRotation{0, 0, 0},
      lightMarker(0.08f, 8), simulationEntity(nullptr), previewFloor(nullptr), playFont(nullptr), previews{},
      damaged(0), closed(0), slot(registrySlot),
      previewControlDefault(nullptr), frameCount(0), cameraPositionMode(0),
      allowedTools(Editor::toolMove | Editor::toolScale)
{
    TRACE_HERE();
    package = mode == modeEdit ? edited : &embeddedPackage;
    snowArea.setCenterSize(vec3d(0.0f, 2.5f, 0.0f), vec3d(12.0f, 5.0f, 12.0f));
    if (slot)
        *slot = this;
    initSliders();
    lightMarker.create();
    defaultTexture.create(String(L"DefTex"), 32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    defaultTexture.fill(Color::ColorARGB(255, 127, 127, 127), 0, true);
    Resource cube(IDR_DESIGN_CUBEMAP, RT_RCDATA);
    if (cube.isOpen())
        envMap.loadStatic(String(L"CreateDecoCubemap"), cube);
    // The default texture, the environment map and the slider values are prepared before this
    // call, because WM_INITDIALOG runs initDialog, which hands the texture to the package load.
    // The damaged flag tested next is set there too.
    Template::open(IDD_CREATE_DECORATION, owner ? DialogHost::instance->getHandle(owner) : nullptr, true);
    if (damaged) {
        // The package cannot be loaded: one box over the owner window, and no editor.
        WinShell::Window popup;
        if (owner) {
            const RECT area = DialogHost::instance->getMonitor(owner).workRect;
            popup.createPopup(area.left, area.top, area.right, area.bottom, DialogHost::instance->getHandle(owner));
        }
        const String text =
            LanguageManager::insertTitle(LanguageManager::getText(L"DecoDamagedCT"), package->getName());
        Modal::messageBox(popup.getHandle(), text.getText(), LanguageManager::getText(L"DecoDamagedHL").getText(),
                          MB_ICONHAND | MB_OK);
        close(0);
    }
}

// Repeats much of close, since an editor can be deleted without having been closed. Previews go
// before the embedded package that may hold their definitions.
Dialog::CreateDecoration::~CreateDecoration()
{
    // A live window goes first, so its cleanup runs while the object is whole.
    if (hwnd && IsWindow(hwnd))
        DestroyWindow(hwnd);
    hwnd = nullptr;
    deletePreviews();
    projections.clear(false);
    defaultTexture.release();
    embeddedPackage.clear();
    envMap.release();
}

void Dialog::CreateDecoration::close(INT_PTR)
{
    TRACE_HERE();
    if (closed)
        return;
    // Set before any cleanup, so a second call, or one that arrives while the windows are being
    // torn down, returns at the top.
    closed = 1;
    stopSimulation();
    // The previews go while their definitions are still there.
    deletePreviews();
    embeddedPackage.clear();
    defaultTexture.release();
    lightMarker.release();
    projections.clear(false);
    // The dialog goes now but the object does not: callers such as the constructor and the dialog
    // procedure are still running in it, so the registry is only asked to delete it.
    Tab::closeTab();
    if (dialog)
        dialog->requestDestroy(createDecorationBit);
}

void Dialog::CreateDecoration::placeOverOwner()
{
    if (owner && hwnd)
        centreOver(DialogHost::instance->getHandle(owner), hwnd);
}

void Dialog::CreateDecoration::setTexts()
{
    const bool creating = mode == modeCreate;
    SetWindowTextW(hwnd, LanguageManager::getText(creating ? L"CreateDecoration" : L"EditDecoration").getText());
    setItemText(hwnd, IDOK, creating ? L"Create" : L"Edit");
    setItemText(hwnd, IDC_DECO_MOVE, L"Move");
    setItemText(hwnd, IDC_DECO_ROTATE, L"Rotate");
    setItemText(hwnd, IDC_DECO_CAMERA, L"CameraPosition");
    setItemText(hwnd, IDC_DECO_HELP, L"Help");
    static const wchar_t* const titles[pageCount] = {L"Mesh",      L"Shader",    L"Physics",        L"Light",
                                                     L"Functions", L"Variation", L"InitialRotation"};
    for (int i = 0; i < pageCount && i < this->pageCount; ++i)
        setPageTitle(i, LanguageManager::getText(titles[i]).getText());
}

// Builds the dialog in dependent steps: the view first, because the editor and the package load
// use it, then the package, then the pages. The texts and the first page refresh come last, as
// they need the pages.
void Dialog::CreateDecoration::initDialog()
{
    // The preview view on control 1168, its editor and physics.
    HWND control = GetDlgItem(hwnd, IDC_DECO_PREVIEW);
    D3D::Device* device = D3D::getDevice();
    if (control && device && device->isCreated()) {
        // The swap chain is made on a hidden window of the control's size: a Direct3D window
        // under Wine hides what GDI paints into it. The view then names the control, whose
        // client area the pointer and the picks refer to.
        RECT client;
        GetClientRect(control, &client);
        renderWindow = CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, client.right, client.bottom, hwnd,
                                       nullptr, GetModuleHandleW(nullptr), nullptr);
        // Without the hidden window the swap chain is made directly on the control, and the
        // presentation parameters below then need no change.
        WinShell::Window wrapped = WinShell::Window::fromHandle(renderWindow ? renderWindow : control);
        previewView = device->addSwapChain(wrapped, nullptr, previewFeatures);
        if (previewView && renderWindow) {
            D3DPRESENT_PARAMETERS parameters = previewView->element->presentParameters();
            parameters.hDeviceWindow = control;
            previewView->element->setPresentParameters(parameters);
        }
    }
    if (D3D::Device::SwapChain* view = getPreviewView()) {
        editor = new (std::nothrow) Editor(view, this, 4.0f, Editor::toolMove | Editor::toolScale);
        view->camera.viewDistance = 50.0f;
        // Holds the square of the distance above, 50 x 50 = 2500, so the two must be changed
        // together.
        view->camera.viewDistanceSquared = 2500.0f;
        view->camera.nearPlane = 0.005f;
        const D3DPRESENT_PARAMETERS& parameters = view->presentParameters();
        view->camera.updateProjection(Resolution(int(parameters.BackBufferWidth), int(parameters.BackBufferHeight)));
        if (editor) {
            editor->setZoom(1.5f);
            editor->setZoomRange(0.3f, 10.0f);
        }
        // Paired with the shutdown in WM_DESTROY, which makes the same checks for the view and its
        // entities.
        if (view->entities && view->entities->physics)
            view->entities->physics->init(4, 4, 4, false);
    }
    // The control's previous procedure is kept because previewControlProc passes on to it whatever
    // it does not handle itself.
    previewControlDefault = control ? reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
                                          control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previewControlProc)))
                                    : nullptr;

    // The package: loaded for editing, or refused as damaged.
    if (mode == modeEdit && package) {
        if (!package->isLoaded())
            package->load(getPreviewView(), &defaultTexture, 0);
        // Loading reports no result here, so the state is asked again. The early return leaves the
        // dialog without pages; the constructor then sees the flag, shows the message and closes.
        if (!package->isLoaded()) {
            damaged = 1;
            return;
        }
    }
    if (package) {
        package->addCollisionShapes(&simulationBody, nullptr);
        DecoManager::Functions& functions = package->getFunctions();
        if (functions.style && !functions.defaultStyle.isEmpty() && decoManager)
            variationPackage = decoManager->getPackage(functions.defaultStyle, 0);
        enablePreviews();
    }

    setFontSize(hwnd, IDC_DECO_HELP, helpPoints);
    const String manual = DialogHost::instance->webPage(L"/page-manual-decoration-editor_Decoration-Editor.php");
    HyperLink::attachItem(IDC_DECO_HELP, hwnd, hyperlink, manual.getText());
    initEditorValues();

    // Both tables follow the page order that refreshPage switches on, and the titles in setTexts
    // follow it too. A page moved in one place must move in all of them.
    static const int resources[pageCount] = {IDD_DECO_MESH,      IDD_DECO_SHADER,    IDD_DECO_PHYSICS,  IDD_DECO_LIGHT,
                                             IDD_DECO_FUNCTIONS, IDD_DECO_VARIATION, IDD_DECO_ROTATION};
    static const DLGPROC procedures[pageCount] = {meshPageProc,      shaderPageProc,    physicsPageProc, lightPageProc,
                                                  functionsPageProc, variationPageProc, rotationPageProc};
    for (int i = 0; i < pageCount; ++i)
        addPage(L"", resources[i], procedures[i], 0);
    layoutPages();
    enableThemeTexture();
    // The pages were added with empty titles, so this has to follow addPage; the same method
    // serves a later language change.
    setTexts();
    onPageChanged();
    placeOverOwner();
    update();
}

// Hands the page window to the refresh method for its index. Variation and initial rotation have
// none and fall through to the default, as does an index out of range.
void Dialog::CreateDecoration::refreshPage(int index)
{
    HWND page = index >= 0 && index < this->pageCount ? pages[index] : nullptr;
    switch (index) {
    case pageMesh:
        refreshMeshPage(page);
        break;
    case pageShader:
        refreshShaderPage(page);
        break;
    case pagePhysics:
        refreshPhysicsPage(page);
        break;
    case pageLight:
        refreshLightPage(page);
        break;
    case pageFunctions:
        refreshFunctionsPage(page);
        break;
    default:
        break;
    }
}

void Dialog::CreateDecoration::onPageChanged()
{
    const int page = currentPage;
    // Objects can be manipulated only on the mesh, physics, light and functions pages, and not
    // while a simulation entity exists.
    if (editor)
        editor->setEnabled(!simulationEntity &&
                           (page == pageMesh || page == pagePhysics || page == pageLight || page == pageFunctions));
    updateManipulators();
    if (page == pageMesh || page == pageShader || page == pagePhysics || page == pageLight)
        refreshPage(page);
}

// Cases that return have consumed their message. Those that break reach the end, where mouse
// messages are passed to the editor, so a double click both toggles the tools and is forwarded.
INT_PTR Dialog::CreateDecoration::dialogProc(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        initDialog();
        return TRUE;
    case languageChanged:
        setTexts();
        for (int i = 0; i < this->pageCount; ++i)
            SendMessageW(pages[i], languageChanged, 0, 0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_DECO_CAMERA:
            if (editor) {
                editor->setMoveViewTarget(true);
                cameraPositionMode = 1;
            }
            return TRUE;
        case IDC_DECO_MOVE:
            if (editor)
                editor->resetTools();
            updateManipulators();
            return TRUE;
        case IDC_DECO_ROTATE:
            if (editor)
                editor->toggleTools();
            updateManipulators();
            return TRUE;
        case IDOK:
            // The name and folder dialog is modal, and this editor closes only when it ends with
            // IDOK. Cancelling it leaves the editor open with its state.
            if (DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_NAME_AND_FOLDER), hwnd,
                                setNameAndFolderProc, 0) == IDOK)
                close(0);
            return TRUE;
        case IDCANCEL:
            // An edited package drops every unsaved change and its placed decorations follow.
            if (mode == modeEdit && package) {
                // The previews go before the reload deletes their definitions.
                deletePreviews();
                package->load(getPreviewView(), &defaultTexture, 1);
                package->reload();
            }
            close(0);
            return TRUE;
        default:
            break;
        }
        break;
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        // The base tab class sees the notification first; a true result is taken as a page change
        // and brings the manipulators and the new page up to date.
        if (header && handleMessage(message, header, wParam)) {
            onPageChanged();
            return TRUE;
        }
        break;
    }
    case WM_LBUTTONDBLCLK:
        if (editor && editor->hasTarget())
            editor->toggleTools();
        break;
    case WM_LBUTTONUP:
        // The flag drops a single button release: it is cleared here, so the next release reaches
        // the editor again.
        if (swallowClick) {
            swallowClick = 0;
            return TRUE;
        }
        break;
    // The order follows the dependencies: physics stops while the view still exists, the previews
    // and the editor built on the view go next, then the swap chain, and last the hidden window it
    // was made on. The handles are cleared, so later messages find no editor or view.
    case WM_DESTROY:
        if (D3D::Device::SwapChain* view = getPreviewView())
            if (view->entities && view->entities->physics)
                view->entities->physics->shutdown();
        envMap.release();
        deletePreviews();
        delete editor;
        editor = nullptr;
        if (previewView) {
            D3D::getDevice()->removeSwapChain(previewView);
            previewView = nullptr;
        }
        if (renderWindow)
            DestroyWindow(renderWindow);
        renderWindow = nullptr;
        deleteFont(hwnd, IDC_DECO_HELP);
        if (playFont)
            DeleteObject(playFont);
        playFont = nullptr;
        handleMessage(message, nullptr, wParam);
        return FALSE;
    default:
        break;
    }
    if (editor && message >= WM_MOUSEFIRST && message <= WM_MOUSELAST)
        editor->onMouseMessage(message);
    return FALSE;
}

// Being static, it finds the editor through the registry. Without one it falls back to the default
// window procedure.
LRESULT CALLBACK Dialog::CreateDecoration::previewControlProc(HWND control, UINT message, WPARAM wParam,
                                                              LPARAM lParam)
{
    CreateDecoration* editor = dialog ? dialog->getCreateDecoration() : nullptr;
    WNDPROC standard = editor ? editor->previewControlDefault : nullptr;
    if (editor && message == WM_PAINT) {
        // The last read-back frame, since a present into this child does not reach the screen
        // everywhere.
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(control, &paint);
        const surface2d<Color24>& image = editor->previewImage;
        if (image.columns && image.width > 0 && image.height > 0) {
            const int width = image.width, height = image.height;
            // Rows of a device-independent bitmap are padded to multiples of four bytes: a width
            // of 5 needs 15 bytes and gets 16, while a width of 4 needs exactly 12.
            const int stride = (width * 3 + 3) & ~3;
            uint8_t* bits = new (std::nothrow) uint8_t[size_t(stride) * size_t(height)];
            if (bits) {
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        const Color24& p = image.columns[x][y];
                        uint8_t* out = bits + size_t(y) * size_t(stride) + size_t(x) * 3;
                        // The 24-bit format stores blue first, then green and red.
                        out[0] = p.b;
                        out[1] = p.g;
                        out[2] = p.r;
                    }
                BITMAPINFO info = {};
                info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
                info.bmiHeader.biWidth = width;
                // The negative height marks the rows as running from top to bottom, matching the
                // copy loop, where y = 0 is written first. A positive height would show the
                // picture upside down.
                info.bmiHeader.biHeight = -height;
                info.bmiHeader.biPlanes = 1;
                info.bmiHeader.biBitCount = 24;
                info.bmiHeader.biCompression = BI_RGB;
                RECT client;
                GetClientRect(control, &client);
                StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, width, height, bits, &info,
                              DIB_RGB_COLORS, SRCCOPY);
                delete[] bits;
            }
        }
        EndPaint(control, &paint);
        // BeginPaint and EndPaint run even without an image, since the area would otherwise stay
        // invalid and WM_PAINT would keep coming.
        return 0;
    }
    // Once an image exists it is stretched over the whole client area, so erasing first would only
    // cause flicker.
    if (editor && message == WM_ERASEBKGND && editor->previewImage.columns)
        return 1;
    return standard ? CallWindowProcW(standard, control, message, wParam, lParam)
                    : DefWindowProcW(control, message, wParam, lParam);
}

void Dialog::CreateDecoration::addTexProj(TextureProj* projection)
{
    if (projection)
        projections.append(projection);
}

void Dialog::CreateDecoration::removeTexProj(TextureProj* projection)
{
    for (SCList<TextureProj>::Node* node = projections.getHead(); node; node = node->next)
        if (node->element == projection) {
            // Returns straight after the removal, because the loop would otherwise read the next
            // pointer of a node that has just been taken out.
            node->remove(false);
            return;
        }
}

// Copies the manipulated object's values to the mesh page, whichever page is showing. A position
// of (1, 0.5, -2) reads "1.00|0.50|-2.00". Without a target the position or scale field keeps its
// last text, but the title is always rewritten.
void Dialog::CreateDecoration::onEditorChanged()
{
    if (!editor)
        return;
    HWND page = this->pageCount > pageMesh ? pages[pageMesh] : nullptr;
    if (!page)
        return;
    String text;
    if (EditorJustificationInterface* target = editor->getMoveHandle().getTarget()) {
        vec3d position;
        target->getPosition(position);
        text.format(L"%.2f|%.2f|%.2f", double(position.x), double(position.y), double(position.z));
        SetDlgItemTextW(page, IDC_DECO_TARGET_POSITION, text.getText());
    }
    if (EditorScaleInterface* target = editor->getScaleHandle().getTarget()) {
        text.format(L"%.2f", double(target->getSizeX()));
        SetDlgItemTextW(page, IDC_DECO_TARGET_SCALE, text.getText());
    }
    SetDlgItemTextW(page, IDC_DECO_TARGET_TITLE, getTitle().getText());
}

// A selected mesh takes precedence over a selected object. The object is identified by comparing
// its address with the package's definition of each kind, and the matching kind gives the name; no
// match gives an empty string.
String Dialog::CreateDecoration::getTitle()
{
    if (selection.mesh)
        return selection.mesh->meshName;
    if (selection.object && package) {
        DecoManager::Functions& functions = package->getFunctions();
        for (int kind = 0; kind < DecoManager::Functions::kindCount; ++kind) {
            const DecoManager::Functions::Kind k = DecoManager::Functions::Kind(kind);
            if (functions.getDefinition(k) == static_cast<DecoManager::Functions::Definition*>(selection.object))
                return String(DecoManager::Functions::getKindName(k));
        }
    }
    return String();
}

// Returns the list node rather than the mesh, so a caller also has its place in the list. If
// several meshes are marked, the first in list order counts.
SCList<DecoManager::Mesh>::Node* Dialog::CreateDecoration::getSelectedMesh()
{
    if (!package)
        return nullptr;
    for (SCList<DecoManager::Mesh>::Node* node = package->getMeshes().getHead(); node; node = node->next)
        if (node->element->selected)
            return node;
    return nullptr;
}
