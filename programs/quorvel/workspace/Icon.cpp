// The icons' shared look, and the least icon: a box tile that carries its item.
#include "workspace/Icon.h"

#include "workspace/Workspace.h"

#include "platform/ShellFolder.h"
#include "scene/Primitive.h"

#include <memory>

int Icon::fadeInFilenames = 1;
float Icon::fadeInDistance = 150.0f;
int Icon::dynamicPointer = 1;
int Icon::shortcutArrows = 1;
uint32_t Icon::highlightColour = 0x68316AC5u;
uint32_t Icon::textHighlightColour = 0xD7316AC5u;
uint32_t Icon::captionColour = 0xC8FFFFFFu;
int Icon::captionWidth = 95;
const vec3d Icon::tileSize(1.0f, 1.0f, 0.12f);

int Icon::Style::number = 4;
String Icon::Style::picture;
int Icon::Style::transparency = 90;
int Icon::Style::refreshes = 0;

void Icon::Style::set(int n, bool force)
{
    if (n == number && !force)
        return;
    number = n;
    refreshIcons(false);
}

namespace {

// The tiles share one stored mesh, made once.
EntityManager::Entity::SourceMesh& tileMesh()
{
    static std::unique_ptr<EntityManager::Entity::SourceMesh> mesh;
    if (!mesh) {
        mesh.reset(new EntityManager::Entity::SourceMesh(String(L"QVIconTile")));
        mesh->addBox(matrix3d(), Icon::tileSize, false, vec3d(1.0f, 1.0f, 1.0f));
        mesh->updateBounds();
    }
    return *mesh;
}

} // namespace

Icon::Icon(Workspace& owner, const ItemIDList& relative, int itemKind, int mode)
    : WidgetEntity(owner.getScene(), 1), workspace(owner), kind(itemKind), generation(owner.getGeneration()),
      hiddenItem(0), cut(0), copied(0), captionShown(1), imageRequests(0), shellIconReloads(0)
{
    setScaleLimits(0.5f, 2.0f);
    setList(relative);
    setCaption(0);
    updateHiddenState();
    mainPiece = collision.addGeometry(this, nullptr)->element;
    mainPiece->setBox(vec3d(), vec3d(), tileSize);
    mainPiece->setMaterial(1);
    if (manager && manager->physics && manager->physics->getSimulator()) {
        place(mode, nullptr, nullptr);
        createBody(true);
    }
    // A view's scene draws the tile; a scene without one (tests) only simulates it.
    if (manager && manager->view) {
        addMesh(tileMesh(), false, true, false, false, ShaderCallback(), DrawCallback());
        update();
    }
    attach();
}

Icon::~Icon()
{
    if (static_cast<QVEntity*>(GrabEntity::state.hoverTarget) == this)
        GrabEntity::state.hoverTarget = nullptr;
}

void Icon::attach()
{
    workspace.enterIcon(this);
}

void Icon::detach()
{
    workspace.leaveIcon(this);
}

void Icon::setList(const ItemIDList& list)
{
    relativeList.assign(list);
    absoluteList = ItemIDList::concat(workspace.getDesktopList(), relativeList);
    path = getPath();
}

void Icon::rebuildAbsolute()
{
    ItemIDList check(relativeList);
    if (check.reparse(workspace.getDesktopFolder()) || workspace.getDesktopFolder().isEmpty())
        absoluteList = ItemIDList::concat(workspace.getDesktopList(), relativeList);
}

bool Icon::updateHiddenState()
{
    // A file's list may carry the attributes it had when it was listed: the file itself tells.
    const DWORD attributes = path.isEmpty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.getText());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        hiddenItem = (attributes & FILE_ATTRIBUTE_HIDDEN) ? 1 : 0;
    else
        hiddenItem =
            (workspace.getDesktopFolder().getAttributesOf(relativeList, SFGAO_HIDDEN) & SFGAO_HIDDEN) ? 1 : 0;
    return hiddenItem != 0;
}

void Icon::setCaption(int)
{
    wchar_t buffer[ItemIDList::nameSize] = {0};
    name = String(workspace.getDesktopFolder().displayNameOf(relativeList, SHGDN_INFOLDER, buffer));
}

String Icon::getPath() const
{
    wchar_t buffer[ItemIDList::nameSize] = {0};
    return String(absoluteList.getPath(buffer));
}

int Icon::dropKind(ItemIDList* list, String* path) const
{
    if (list)
        list->assign(absoluteList);
    if (path)
        *path = getPath();
    if (kind == 1)
        return 1;
    if (kind == 2) {
        const String file = getPath();
        if (file.hasExtension(L"exe") || file.hasExtension(L"com") || file.hasExtension(L"bat"))
            return 2;
    }
    return 0;
}
