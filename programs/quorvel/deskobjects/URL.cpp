// The web-link panels: styles, link and title from the language texts, the menu and the tip.
#include "deskobjects/URL.h"

#include "deskobjects/DeskHost.h"

#include "platform/WebAddress.h"
#include "render/Device.h"

// Builds the web-link panels on top of the shared wall panel and answers the mouse on them. The
// variant picks a style row, whose keys give the link and the title and whose picture covers the
// front. A pick opens the menu, the link or the tip. The menu's command comes back later through
// the context object, so the menu case records the panel first. A count per variant, kept by
// constructor and destructor, tells whether a panel of that variant exists.
HoverTip URL::tip;
int URL::counts[4] = {};

namespace {

struct Style
{
    const wchar_t* mesh;
    const wchar_t* linkKey;
    const wchar_t* titleKey;
    float width;
    float scale;
    const wchar_t* picture;
    uint16_t resource;
};

// Indexed by variant, so the order of the rows is fixed.
const Style styles[2] = {
    {L"URLWebpage", L"InternetCt", L"Webpage", 1.3504531f, 1.1f, L"Webpage01", 378},
    {L"URLClips", L"ClipLink", L"Clips", 1.6659575f, 1.1f, L"Clips01", 380},
};

// Without a desk host the key itself stands in for the text.
String text(const wchar_t* key)
{
    return DeskHost::instance ? DeskHost::instance->text(key) : String(key);
}

} // namespace

URL::URL(EntityManager* scene, int mode, int kindVariant, const String& givenName)
    : WallPanel(scene, givenName), variant(kindVariant)
{
    // Variants other than 0 and 1 have no style: link and title stay empty, the box is 1 wide and
    // the scale starts at 1.3.
    const Style* style = variant == 0 || variant == 1 ? &styles[variant] : nullptr;
    if (style) {
        link = text(style->linkKey);
        title = text(style->titleKey);
    }
    buildPanel(style ? style->mesh : L"URLPlain", vec3d(style ? style->width : 1.0f, 1.0f, 0.06f), style != nullptr);
    if (style && panel && D3D::Device::device) {
        picture.loadResource(String(style->picture), String(L"dds"), style->resource, -1, -1, nullptr, 0,
                             D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, -1, false);
        showPicture(picture);
    }
    placeAndBuild(mode, style ? style->scale : 1.3f, 0.7f, 1.6f);
    // The same range test stands in the destructor, so the counts stay paired.
    if (variant >= 0 && variant < 4)
        ++counts[variant];
    if (DeskHost::instance)
        DeskHost::instance->wakeLoop();
}

URL::~URL()
{
    if (variant >= 0 && variant < 4)
        --counts[variant];
    if (panel)
        panel->material.textures[0].release();
    picture.release();
}

bool URL::open() const
{
    // A plain panel has an empty link, so this is false without a call to the shell.
    return !link.isEmpty() && WinShell::openWebAddress(link.getText());
}

void URL::onPick(EntityManager::SubEntity*, EntityManager::PickEvent& event)
{
    DeskHost* host = DeskHost::instance;
    switch (event.messageCode) {
    case 1:
        contextObject = this;
        if (host) {
            DialogMenu menu;
            menu.reset();
            menu.addItem(host->text(L"Open"), openCommand, 0);
            host->showMenu(menu);
        }
        break;
    case 2:
        open();
        break;
    case 3: {
        pressOrHover(event);
        POINT at;
        GetCursorPos(&at);
        tip.hover(at, title);
        if (host)
            host->wakeLoop();
        break;
    }
    default:
        pressOrHover(event);
        break;
    }
}

bool URL::noneOfVariant(int kindVariant)
{
    return kindVariant < 0 || kindVariant > 3 || counts[kindVariant] < 1;
}

bool URL::openContextObject()
{
    // The kind is tested before the cast because the context object may be another desk object.
    if (!contextObject || !contextObject->isURL())
        return false;
    static_cast<URL*>(contextObject)->open();
    return true;
}

Decoration* URL::fromRecord(const DecorationRecord& record)
{
    return new URL(DeskHost::scene, 1, record.variant, record.name);
}
