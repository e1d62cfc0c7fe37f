// One design package: the ".tme" file (read in its three versions, written as "v1.1"), the
// preset colours and pattern, the preview and the rename texts.
#include "decorations/Design.h"

#include "base/TaggedRecord.h"
#include "decorations/DecorationRoom.h"
#include "decorations/DecorationWindow.h"

#include "core/DebugLog.h"
#include "core/FileSystem.h"
#include "core/Image.h"
#include "core/Resource.h"
#include "core/Surface.h"
#include "render/Device.h"
#include "render/StructTexture.h"
#include "resources/DesignResources.h"
#include "base/LanguageManager.h"

#include <string.h>

using namespace TaggedRecord;

namespace
{
    // Surface of each picture tag.
    int surfaceOfPictureTag(int32_t tag)
    {
        // The surfaces do not follow the order of the tags. Both write and readTags call this for
        // the six picture tags only, so they index surfaceImage without testing for -1; a new
        // picture tag needs its case here and in both of them.
        switch (tag) {
        case 11: return 1;
        case 12: return 4;
        case 22: return 0;
        case 23: return 3;
        case 24: return 2;
        case 25: return 5;
        default: return -1;
        }
    }

    // The name older files keep before every data block: 8-bit in untagged files, UTF-16 in
    // "v1.0" ones.
    bool skipBlockName(FileInterface& file, int32_t version)
    {
        if (version >= 11)
            return true;
        // The name is read just to move the file on to the block behind it, and is then dropped.
        String name;
        return name.readFrom(file, version == 10 ? 1 : 0);
    }

    // The whole design file in memory; false when it cannot be opened or read.
    bool readWholeFile(const String& path, FileArray& bytes)
    {
        FileInterface* file = FileSystem::open(path, false, true, true);
        // The file object is closed on both paths, also when it did not open.
        bool read = file->isOpen() && bytes.assignFromFile(*file);
        file->close();
        return read;
    }

    // The bitmap resource as a BMP file: the resource holds the bitmap without its file
    // header, which the picture loader needs.
    bool patternBitmapFile(FileArray& out)
    {
        Resource resource(IDB_DESIGN_PATTERN, RT_BITMAP);
        const int32_t size = resource.size();
        // The resource begins with a bitmap info header of at least 40 bytes: its own size at
        // offset 0, the bits per pixel at 14 and the number of colours used at 32.
        const uint8_t* dib = resource.data();
        if (!resource.isOpen() || !dib || size < 40)
            return false;
        const uint32_t headerSize = loadUint32(dib);
        const int bitCount = loadUint16(dib + 14);
        uint32_t colours = loadUint32(dib + 32);
        // A colour count of 0 means a full table for bitmaps of up to 8 bits: 4 bits give 16
        // entries, 8 bits give 256. Deeper bitmaps with 0 have no table.
        if (colours == 0 && bitCount <= 8)
            colours = 1u << bitCount;
        // The pixels follow the 14-byte file header, the info header and 4 bytes per colour: for
        // an 8-bit bitmap with a 40-byte header 14 + 40 + 1024 = 1078. Computed in 64 bits so that
        // a damaged colour count cannot wrap round and pass the test below.
        const uint64_t bitsOffset = 14ull + headerSize + uint64_t(colours) * 4;
        if (headerSize < 40 || bitsOffset - 14 > uint64_t(size))
            return false;
        out.clear();
        const uint8_t magic[2] = {'B', 'M'};
        // The rest of the file header: the total size, two reserved 16-bit fields written as one
        // zero, and the offset of the pixels. The resource follows unchanged.
        bool ok = out.write(magic, 2) == 2 && writeInt(out, size + 14) && writeInt(out, 0) &&
                  writeInt(out, int32_t(bitsOffset)) && out.write(dib, size) == size;
        // Back to the start, so that a reader finds the "BM" first.
        out.seek(0, SeekStart);
        return ok;
    }
}

// surfaceImage() sets the six pointers to null, which freeSurfaceImages and the picture tags rely
// on when they delete the former picture.
Design::Package::Package(const String& packagePath)
    : BasePackage(packagePath, 11), reserved8(1024), preview(1024), surfaceImage()
{
    setFieldDefaults();
    mode = 0;
    colorInside = Color::ColorARGB(255, 255, 255, 255);
    colorOutside = Color::ColorARGB(255, 255, 255, 255);
    for (int32_t& repeat : surfaceRepeat)
        repeat = 1;
    reflection = 19;
}

Design::Package::~Package()
{
    freeSurfaceImages();
}

void Design::Package::setFieldDefaults()
{
    // Mode, inside and outside colours, repeats and reflection are not set here; the constructor
    // sets them itself, and reset gets the two colours from applyPreset.
    lettering.face = String(L"Tahoma");
    lettering.size = 8;
    lettering.style = 0;
    reserved7 = 4;
    reserved8.clear();
    reserved9 = 90;
    textColor = Color::ColorARGB(200, 255, 255, 255);
    selectionFill = Color::ColorARGB(104, 49, 106, 197);
    selectionBorder = Color::ColorARGB(215, 49, 106, 197);
    iconSurface = Color::ColorARGB(100, 128, 255, 60);
    iconText = Color::ColorARGB(200, 128, 255, 60);
}

void Design::Package::freeSurfaceImages()
{
    for (FileArray*& image : surfaceImage) {
        delete image;
        // Null stands for a surface without a picture, and it lets this run again, as in load
        // followed by the destructor.
        image = nullptr;
    }
}

String Design::Package::getPathFor(const String& title)
{
    return design ? design->getPath(title) : String();
}

bool Design::Package::write(FileInterface& file)
{
    if (!file.isOpen())
        return false;
    // The version text and the preview under tag 32 come before all other tags, so loadPreview can
    // get the picture without reading the rest of the design.
    char tag[4];
    makeVersionTag(11, tag);
    if (file.write(tag, 4) != 4 || !writeInt(file, 32) || !writeBlob(&preview, file))
        return false;
    // Stands in for a missing picture. Pictures are stored in mode 8 alone; in other modes the
    // block is empty even if the surface has one, and load turns an empty block back into null.
    FileArray empty(1);
    auto picture = [&](int surface) -> FileArray& {
        FileArray* image = surfaceImage[surface];
        return mode == modePictures && image ? *image : empty;
    };
    bool ok = true;
    // The order matters to readTags: it refuses a file whose first five tags are not 1 to 5, and
    // tag 13 has to precede 26 to 29, which overwrite what it sets. Tag 32 is left out here
    // because the preview has been written above.
    for (int32_t t = 1; t <= 33 && ok; ++t) {
        if (t == 32)
            continue;
        ok = writeInt(file, t);
        switch (t) {
        case 3: ok = ok && writeColor(file, selectionFill); break;
        case 4: ok = ok && writeColor(file, selectionBorder); break;
        case 5: ok = ok && writeColor(file, iconSurface); break;
        case 6: ok = ok && writeColor(file, iconText); break;
        case 7: ok = ok && writeInt(file, reserved7); break;
        case 8: ok = ok && writeBlob(&reserved8, file); break;
        case 9: ok = ok && writeInt(file, reserved9); break;
        case 10: ok = ok && writeInt(file, mode); break;
        case 11: case 12: case 22: case 23: case 24: case 25:
            ok = ok && writeBlob(&picture(surfaceOfPictureTag(t)), file);
            break;
        case 13: ok = ok && writeInt(file, surfaceRepeat[1]); break;
        case 14: ok = ok && writeInt(file, surfaceRepeat[4]); break;
        case 15: ok = ok && writeInt(file, reflection); break;
        case 18: ok = ok && writeColor(file, textColor); break;
        case 19: ok = ok && lettering.face.writeTo(file, 0); break;
        case 20: ok = ok && writeInt(file, lettering.size); break;
        case 21: ok = ok && writeInt(file, lettering.style); break;
        case 26: ok = ok && writeInt(file, surfaceRepeat[0]); break;
        case 27: ok = ok && writeInt(file, surfaceRepeat[3]); break;
        case 28: ok = ok && writeInt(file, surfaceRepeat[2]); break;
        case 29: ok = ok && writeInt(file, surfaceRepeat[5]); break;
        case 30: ok = ok && writeColor(file, colorInside); break;
        case 31: ok = ok && writeColor(file, colorOutside); break;
        case 33: ok = ok && file.write(identity, identitySize) == identitySize; break;
        // Tags 1, 2, 16 and 17 are written as bare numbers; readTags expects no data behind them
        // from version 11 on.
        default: break;
        }
    }
    // A zero in place of a tag ends the list.
    return ok && writeInt(file, 0);
}

bool Design::Package::readTags(FileInterface& file)
{
    int32_t count = 0;
    int32_t tag;
    while (readInt(file, tag) && tag != 0) {
        // Guards against files that are no designs: with tags 1, 2, 4 the third meets count 2,
        // where 3 is expected, and the file is refused. After five tags the order is free, and a
        // file ending earlier passes.
        if (count < 5 && tag != count + 1)
            return false;
        ++count;
        bool ok = true;
        switch (tag) {
        case 1: case 2: case 16: case 17:
            // Older files carry 4 bytes that no version uses.
            if (version < 11)
                ok = bytesLeft(file) >= 4 && file.seek(4, SeekCurrent) >= 0;
            break;
        case 3: ok = readColor(file, selectionFill); break;
        case 4: ok = readColor(file, selectionBorder); break;
        case 5: ok = readColor(file, iconSurface); break;
        case 6: ok = readColor(file, iconText); break;
        case 7: ok = readInt(file, reserved7); break;
        case 8:
            ok = skipBlockName(file, version);
            if (ok) {
                reserved8.clear();
                ok = readBlob(reserved8, file, false, false, 0);
            }
            break;
        case 9: ok = readInt(file, reserved9); break;
        case 10: ok = readInt(file, mode); break;
        case 11: case 12: case 22: case 23: case 24: case 25: {
            const int surface = surfaceOfPictureTag(tag);
            // A picture tag that occurs twice replaces the first picture. The new array is in
            // place before its block is read, so a failed read can leave it empty; load then
            // removes it.
            delete surfaceImage[surface];
            surfaceImage[surface] = new FileArray(4096);
            ok = skipBlockName(file, version) && readBlob(*surfaceImage[surface], file, false, false, 0);
            break;
        }
        case 13: {
            int32_t repeat;
            ok = readInt(file, repeat);
            // Older designs have one repeat for all surfaces but 4, which has tag 14. Tags 26 to
            // 29 refine it afterwards: 13 with 2 and then 26 with 3 leave surface 0 at 3 and
            // surfaces 1, 2, 3 and 5 at 2.
            if (ok)
                surfaceRepeat[1] = surfaceRepeat[5] = surfaceRepeat[2] = surfaceRepeat[3] = surfaceRepeat[0] = repeat;
            break;
        }
        case 14: ok = readInt(file, surfaceRepeat[4]); break;
        case 15: ok = readInt(file, reflection); break;
        case 18: ok = readColor(file, textColor); break;
        case 19: {
            // Read into a local first, so that a failed read keeps the face set before.
            String face;
            ok = face.readFrom(file, 0);
            if (ok)
                lettering.face = face;
            break;
        }
        case 20: ok = readInt(file, lettering.size); break;
        case 21: ok = readInt(file, lettering.style); break;
        case 26: ok = readInt(file, surfaceRepeat[0]); break;
        case 27: ok = readInt(file, surfaceRepeat[3]); break;
        case 28: ok = readInt(file, surfaceRepeat[2]); break;
        case 29: ok = readInt(file, surfaceRepeat[5]); break;
        case 30: ok = readColor(file, colorInside); break;
        case 31: ok = readColor(file, colorOutside); break;
        case 33: {
            uint8_t bytes[identitySize];
            ok = file.read(bytes, identitySize) == identitySize;
            if (ok)
                setIdentity(bytes);
            break;
        }
        // An unknown tag is taken to have no data, and the next four bytes are read as a tag. A
        // new tag that carries data therefore needs its own case, or everything behind it is
        // misread.
        default: break;
        }
        // A field that cannot be read ends the reading but not the load: the result is still true,
        // so a file cut short keeps the fields read so far and defaults or former values for the
        // rest.
        if (!ok)
            break;
    }
    return true;
}

Design::Package& Design::Package::load(bool force)
{
    // The path is empty after reset, when there is no file to read yet.
    if ((loaded && !force) || path.isEmpty())
        return *this;
    FileArray file(1);
    if (!readWholeFile(path, file)) {
        DebugLog::write(L"Design not read: %s\r\n", path.getText());
        return *this;
    }
    char tag[4] = {};
    if (file.read(tag, 4) != 4)
        return *this;
    version = parseVersionTag(tag);
    if (version > 11)
        return *this;
    // A file from before the version text starts directly with its first tag, so the four bytes
    // just read belong to that tag and are read again.
    if (version < 10)
        file.seek(0, SeekStart);
    // The preview lies between the version and the tags; it is passed over here and left to
    // loadPreview.
    if (version == 11) {
        int32_t previewTag;
        if (!readInt(file, previewTag) || previewTag != 32 || !skipBlob(file))
            return *this;
    }
    // Done once the header has proved readable, so a forced reload that fails before this point
    // keeps the pictures it had.
    freeSurfaceImages();
    if (!readTags(file)) {
        DebugLog::write(L"Design not read, its first tags are out of order: %s\r\n", path.getText());
        return *this;
    }
    // From here on a non-null picture has content; write stores empty blocks for surfaces without
    // one.
    for (FileArray*& image : surfaceImage)
        if (image && image->size() == 0) {
            delete image;
            image = nullptr;
        }
    // Must follow readTags, which supplies the mode. For modes 0 to 7 the preset colours replace
    // those from the file; mode 10 keeps the file's colours and just gets the pattern as surface
    // 0.
    if (usesPresetMode())
        applyPreset();
    loaded = 1;
    return *this;
}

Design::Package& Design::Package::loadPreview()
{
    if (previewLoaded || path.isEmpty())
        return *this;
    FileInterface* file = FileSystem::open(path, false, true, true);
    if (!file->isOpen()) {
        file->close();
        return *this;
    }
    char tag[4] = {};
    if (file->read(tag, 4) == 4) {
        // Sets the package's version even when there is no preview to read; this is how
        // refreshOldPackage can recognise an older file after listDesigns.
        version = parseVersionTag(tag);
        int32_t previewTag;
        if (version >= 11 && readInt(*file, previewTag) && previewTag == 32) {
            preview.clear();
            // Marked only after a complete read, so a failed attempt is repeated at the next call.
            if (readBlob(preview, *file, false, false, 0))
                previewLoaded = 1;
        }
    }
    file->close();
    return *this;
}

void (*Design::Package::renderRoom)(D3D::Device::SwapChain* view, Package* design, surface2d<Color24>& image,
                                     int size) = nullptr;

void Design::Package::makePreview(int size)
{
    D3D::Device::SwapChain* view = D3D::getDevice()->getMainSwapChain();
    if (!view || !D3D::Device::device || !renderRoom)
        return;
    surface2d<Color24> rendered;
    renderRoom(view, this, rendered, size);
    // Nothing was rendered; the former preview stays, as it does below when the texture cannot be
    // made.
    if (!rendered.columns)
        return;
    Image image;
    image.fromSurfaceAs24Bit(rendered, true);
    StructTexture texture;
    // The picture goes through a texture because the preview is stored as a raw texture dump, not
    // as an image file; a single level is enough for it.
    texture.createFromImage(String(L"DesignPreview"), &image, nullptr, 1, false, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    image.release();
    if (texture.isEmpty())
        return;
    preview.clear();
    texture.writeRaw(preview);
    // Rewound so that the next reader starts at the first byte.
    preview.seek(0, SeekStart);
}

void Design::Package::reset()
{
    freeSurfaceImages();
    setFieldDefaults();
    mode = 0;
    reflection = 19;
    preview.clear();
    // With an empty path load and loadPreview return at once, so the new design's fields cannot be
    // overwritten from a file.
    path = String();
    name = String();
    loaded = 0;
    previewLoaded = 0;
    present = 0;
    version = 11;
    // Needs the mode set above: mode 0 gives the first colour pair and the pattern as surface 0.
    applyPreset();
}

void Design::Package::assignDesign(const Package& other)
{
    // The own pictures go before those of other are copied, so other has to be a different
    // package.
    freeSurfaceImages();
    lettering.face = other.lettering.face;
    lettering.size = other.lettering.size;
    lettering.style = other.lettering.style;
    reserved7 = other.reserved7;
    // The cast is there because assign takes a non-const array.
    reserved8.assign(const_cast<FileArray&>(other.reserved8));
    reserved9 = other.reserved9;
    textColor = other.textColor;
    selectionFill = other.selectionFill;
    selectionBorder = other.selectionBorder;
    iconSurface = other.iconSurface;
    iconText = other.iconText;
    mode = other.mode;
    colorInside = other.colorInside;
    colorOutside = other.colorOutside;
    for (int i = 0; i < 6; ++i) {
        surfaceRepeat[i] = other.surfaceRepeat[i];
        if (other.surfaceImage[i]) {
            // Each package deletes its pictures, so sharing the pointer would free the same array
            // twice.
            surfaceImage[i] = new FileArray(4096);
            surfaceImage[i]->assign(*other.surfaceImage[i]);
        }
    }
    reflection = other.reflection;
    preview.assign(const_cast<FileArray&>(other.preview));
    assign(other);
}

void Design::Package::setSurfaceImage(int index, const String& file)
{
    if (index < 0 || index > 5)
        return;
    delete surfaceImage[index];
    surfaceImage[index] = nullptr;
    // Filled apart from the surface and handed over only after a complete read, so the surface
    // ends up with either the whole file or null.
    FileArray* image = new FileArray(4096);
    if (readWholeFile(file, *image))
        surfaceImage[index] = image;
    else
        delete image;
}

void Design::Package::applyPreset()
{
    struct Pair
    {
        uint32_t inside, outside;
    };
    static const Pair pairs[6] = {
        {0xFF225CD8u, 0xFF0D9CEFu}, {0xFF225CD8u, 0xFF0D9CEFu}, {0xFFD4E13Eu, 0xFF8C8400u},
        {0xFF0D900Bu, 0xFF0AC300u}, {0xFF0080C9u, 0xFF00FFFFu}, {0xFF585812u, 0xFF493901u},
    };
    if (mode >= 0 && mode <= 7) {
        // There are six pairs for eight modes: 6 and 7 take pair 0, since their own number would
        // lie past the end of the table. Mode 2, for example, gets D4E13E inside and 8C8400
        // outside.
        const Pair& pair = pairs[mode == 6 || mode == 7 ? 0 : mode];
        colorInside = Color::fromARGB(pair.inside);
        colorOutside = Color::fromARGB(pair.outside);
    }
    delete surfaceImage[0];
    surfaceImage[0] = new FileArray(4096);
    // Without the resource the surface gets null rather than a half-written bitmap, and the
    // colours set above stay.
    if (!patternBitmapFile(*surfaceImage[0])) {
        delete surfaceImage[0];
        surfaceImage[0] = nullptr;
        DebugLog::write(L"The design pattern resource is missing\r\n");
    }
}

void Design::Package::getRenameTexts(String& current, String& title, String& label)
{
    current = name;
    title = LanguageManager::getText(L"RenameDesignDlg");
    label = LanguageManager::getText(L"RenameDesignEdit").concatText(L":");
}

BasePackage* Design::Package::findExisting(const String& title)
{
    // The manager's look-up ignores letter case, so a title that differs from a listed design in
    // case alone counts as existing.
    return design ? design->find(title) : nullptr;
}

void Design::Package::prepareSave(Window* window, EnvMap*, D3D::Device::SwapChain*)
{
    DecorationWindow* shown = DecorationWindow::get(window);
    // The room is dressed before the preview is rendered. The environment map and view passed in
    // are not used, because makePreview takes the device's main view itself.
    if (DecorationRoom* room = DecorationRoom::get(shown ? shown->getRoom() : nullptr))
        room->applyDesign(this, true);
    makePreview(32);
}

void Design::Package::afterSave(int)
{
    // The saved file may be new to the folder; the rescan gives it a package in the manager's
    // list.
    if (design)
        design->rescan();
}
