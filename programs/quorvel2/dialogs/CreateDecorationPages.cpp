// The decoration editor's page frames and their refreshes: the Mesh page's list of meshes,
// the other pages as empty frames until their controls are built.
#include "dialogs/CreateDecoration.h"

#include "decorations/DecoMesh.h"

#include "resources/CreateDecorationResources.h"

namespace {

const int languageChanged = WM_USER + 20;

Dialog::CreateDecoration* editorOf()
{
    return dialog ? dialog->getCreateDecoration() : nullptr;
}

// The part of a mesh's name after the last "/" or "\".
const wchar_t* meshLine(const String& name)
{
    const wchar_t* text = name.getText();
    const wchar_t* line = text;
    for (const wchar_t* c = text; *c; ++c)
        if (*c == L'/' || *c == L'\\')
            line = c + 1;
    return line;
}

INT_PTR emptyPage(UINT message)
{
    return message == WM_INITDIALOG || message == languageChanged ? TRUE : FALSE;
}

} // namespace

void Dialog::CreateDecoration::fillMeshList(HWND page)
{
    if (!page && this->pageCount > pageMesh)
        page = pages[pageMesh];
    HWND list = page ? GetDlgItem(page, IDC_DECO_MESH_LIST) : nullptr;
    if (!list || !package)
        return;
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (SCList<DecoManager::Mesh>::Node* node = package->getMeshes().getHead(); node; node = node->next)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(meshLine(node->element->meshName)));
}

void Dialog::CreateDecoration::selectMeshInList(HWND page, DecoManager::Mesh* mesh)
{
    if (!page && this->pageCount > pageMesh)
        page = pages[pageMesh];
    HWND list = page ? GetDlgItem(page, IDC_DECO_MESH_LIST) : nullptr;
    if (!list)
        return;
    if (mesh)
        SendMessageW(list, LB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(meshLine(mesh->meshName)));
    else
        SendMessageW(list, LB_SETCURSEL, WPARAM(-1), 0);
}

void Dialog::CreateDecoration::refreshMeshPage(HWND) {}
void Dialog::CreateDecoration::refreshShaderPage(HWND) {}
void Dialog::CreateDecoration::refreshPhysicsPage(HWND) {}
void Dialog::CreateDecoration::refreshLightPage(HWND) {}
void Dialog::CreateDecoration::refreshFunctionsPage(HWND) {}

INT_PTR CALLBACK Dialog::CreateDecoration::meshPageProc(HWND page, UINT message, WPARAM, LPARAM)
{
    CreateDecoration* editor = editorOf();
    if (editor && message == WM_INITDIALOG)
        editor->fillMeshList(page);
    return emptyPage(message);
}

INT_PTR CALLBACK Dialog::CreateDecoration::shaderPageProc(HWND, UINT message, WPARAM, LPARAM)
{
    return emptyPage(message);
}

INT_PTR CALLBACK Dialog::CreateDecoration::physicsPageProc(HWND, UINT message, WPARAM, LPARAM)
{
    return emptyPage(message);
}

INT_PTR CALLBACK Dialog::CreateDecoration::lightPageProc(HWND, UINT message, WPARAM, LPARAM)
{
    return emptyPage(message);
}

INT_PTR CALLBACK Dialog::CreateDecoration::functionsPageProc(HWND, UINT message, WPARAM, LPARAM)
{
    return emptyPage(message);
}

INT_PTR CALLBACK Dialog::CreateDecoration::variationPageProc(HWND, UINT message, WPARAM, LPARAM)
{
    return emptyPage(message);
}

INT_PTR CALLBACK Dialog::CreateDecoration::rotationPageProc(HWND, UINT message, WPARAM, LPARAM)
{
    return emptyPage(message);
}
