// The icons' material: the style's base texture, its copies per width, its average colour.
#include "workspace/Icon.h"

#include "render/Device.h"

namespace {

// An empty texture has no level to ask, so it counts as width 0.
int levelWidth(const StructTexture& texture)
{
    return texture.isEmpty() ? 0 : int(texture.getLevelDesc(0).Width);
}

struct StyleResource
{
    uint16_t id;
    const wchar_t* name;
};

// The bitmap resources of styles 0 to 4 (3, the user's picture, has none).
const StyleResource styleResources[5] = {{103, L"Icon Material Metal"},
                                         {104, L"Icon Material Wood"},
                                         {123, L"Icon Material Ultraviolet"},
                                         {0, nullptr},
                                         {155, L"Icon Material Black Glass"}};

} // namespace

int Icon::Style::number = 0;
String Icon::Style::picture;
int Icon::Style::transparency = 0;
Icon::TexManager Icon::Style::textures;
Color Icon::Style::average;
int Icon::Style::refreshes = 0;

// Leaves exactly one entry, the empty master, at the front of the list, where getTex() looks for
// it. All references handed out before become invalid.
StructTexture& Icon::TexManager::reset()
{
    clear();
    entries.emplace_back(new StructTexture);
    return *entries.front();
}

StructTexture* Icon::TexManager::find(int width)
{
    for (const std::unique_ptr<StructTexture>& entry : entries)
        if (!entry->isEmpty() && levelWidth(*entry) == width)
            return entry.get();
    return nullptr;
}

// Gives the texture at the wanted width and makes it on first use from the master. With a master
// of 256, the first request for 64 adds a resized copy and the next one finds it. An empty master
// is returned as it is, without a copy. The entries are held by pointer, so a returned reference
// stays valid when the list grows.
StructTexture& Icon::TexManager::getTex(int width)
{
    if (entries.empty())
        return reset();
    if (StructTexture* found = find(width))
        return *found;
    StructTexture& master = *entries.front();
    if (master.isEmpty())
        return master;
    std::unique_ptr<StructTexture> copy(new StructTexture);
    if (copy->copy(master))
        StructTexture::resize(*copy, width, width);
    entries.push_back(std::move(copy));
    return *entries.back();
}

void Icon::TexManager::clear()
{
    for (std::unique_ptr<StructTexture>& entry : entries)
        entry->release();
    entries.clear();
}

// Does nothing for the current number unless forced. The number is taken over even when the device
// is not ready or n is outside 0 to 4, and the textures then stay as they are. A later call with
// the same number therefore needs force to load them.
void Icon::Style::set(int n, bool force)
{
    if (n == number && !force)
        return;
    number = n;
    const bool ready = D3D::getDevice() && D3D::getDevice()->isReady();
    if (ready && n >= 0 && n <= 4) {
        if (n != 3) {
            StructTexture& master = textures.reset();
            master.loadImage(String(styleResources[n].name), String(L"bmp"), styleResources[n].id, nullptr, 0, true,
                             D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
        } else if (picture.isEmpty()) {
            // A white base at every width, also where another style's copies were pooled.
            StructTexture& master = textures.reset();
            master.create(String(L"DefaultStyle"), 32, 32, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
            master.fill(Color::fromARGB(0xFFFFFFFFu), 0, true);
            master.buildMipLevels();
        } else {
            StructTexture& master = textures.reset();
            master.loadFile(picture, -1, -1, nullptr, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, -1, true);
            const D3DSURFACE_DESC desc = master.getLevelDesc(0);
            // Each side is limited to 256, and the result is square: 300 x 200 becomes 256 x 256,
            // while 200 x 100 is left alone.
            if (!master.isEmpty() && (desc.Width > 256 || desc.Height > 256))
                StructTexture::resize(master, 256, 256);
        }
    }
    StructTexture* master = textures.getMaster();
    average = master ? StructTexture::average(*master) : Color();
    refreshIcons(false);
}

// The picture has to be in place before set(), which loads it for style 3. The call is forced
// because the path can change while the number stays the same.
void Icon::Style::applyTheme(int n, const String& path, int percent)
{
    setPicture(path);
    set(n, true);
    transparency = percent;
}

// With linksOnly, icons without a link are skipped. The shell icon is loaded before the new image
// is asked for.
void Icon::Style::refreshIcons(bool linksOnly)
{
    ++refreshes;
    for (Icon* icon : icons) {
        if (linksOnly && !icon->link)
            continue;
        icon->loadShellIcon();
        icon->requestImage();
    }
}
