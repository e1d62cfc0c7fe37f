// Reading FMTID_ImageSummaryInformation through IPropertySetStorage.
#include "platform/ImageSummary.h"

#include "core/CrashTrace.h"
#include "core/Image.h"
#include "core/String.h"
#include "platform/ItemIDList.h"

#include <windows.h>
#include <objidl.h>
#include <shlobj.h>
#include <string.h>
#include <wchar.h>

// Fills a record of picture properties by binding an item to its property set storage through the
// desktop folder, opening the image summary set there and reading twelve properties in one call.
// The binding and the opening are each repeated with pauses until they succeed or the tries run
// out, so construction can block its thread for seconds. A way out before the read leaves the
// record as clear() made it. pictureSize() takes this slow route only when the file's own header
// gives no size.
TRACE_FILE(L"platform/ImageSummary.cpp");

int ImageSummary::tries = 31;
int ImageSummary::retryDelayMs = 100;

namespace {

// {6444048F-4C8B-11D1-8B70-080036B11A03}
const FMTID imageSummaryFormat = {0x6444048F, 0x4C8B, 0x11D1, {0x8B, 0x70, 0x08, 0x00, 0x36, 0xB1, 0x1A, 0x03}};

void takeText(wchar_t* field, const PROPVARIANT& value)
{
    if (value.vt != VT_LPWSTR || !value.pwszVal)
        return;
    wcsncpy(field, value.pwszVal, ImageSummary::textSize - 1);
    // wcsncpy writes no zero when the text has 63 characters or more, so the last element is set
    // here.
    field[ImageSummary::textSize - 1] = 0;
}

void takeNumber(int32_t& field, const PROPVARIANT& value)
{
    if (value.vt == VT_UI4)
        field = int32_t(value.ulVal);
}

} // namespace

void ImageSummary::clear()
{
    memset(fileType, 0, sizeof(fileType));
    memset(colorSpace, 0, sizeof(colorSpace));
    memset(compression, 0, sizeof(compression));
    memset(dimensions, 0, sizeof(dimensions));
    width = height = resolutionX = resolutionY = bitDepth = 0;
    transparency = gamma = frameCount = 0;
}

ImageSummary::ImageSummary(const ItemIDList& item)
{
    TRACE_HERE();
    clear();
    if (item.isEmpty())
        return;
    IPropertySetStorage* setStorage = nullptr;
    // With the default settings 31 tries have 30 pauses of 100 ms between them, so about 3 seconds
    // pass before this step gives up. The opening below can take as long again.
    for (int attempt = 0; attempt < tries && !setStorage; ++attempt) {
        if (attempt > 0)
            Sleep(DWORD(retryDelayMs));
        IShellFolder* desktop = nullptr;
        if (FAILED(SHGetDesktopFolder(&desktop)) || !desktop)
            continue;
        if (FAILED(desktop->BindToStorage(item.getRaw(), nullptr, IID_IPropertySetStorage,
                                          reinterpret_cast<void**>(&setStorage))))
            setStorage = nullptr;
        desktop->Release();
    }
    if (!setStorage)
        return;
    IPropertyStorage* storage = nullptr;
    for (int attempt = 0; attempt < tries && !storage; ++attempt) {
        if (attempt > 0)
            Sleep(DWORD(retryDelayMs));
        if (FAILED(setStorage->Open(imageSummaryFormat, STGM_SHARE_DENY_NONE | STGM_READ, &storage)))
            storage = nullptr;
    }
    if (!storage) {
        setStorage->Release();
        return;
    }
    PROPSPEC specs[12];
    PROPVARIANT values[12];
    // The ids run from 2 to 13 in the order the fields are taken below: values[0] holds id 2 and
    // values[11] holds id 13.
    for (int i = 0; i < 12; ++i) {
        specs[i].ulKind = PRSPEC_PROPID;
        specs[i].propid = PROPID(2 + i);
        PropVariantInit(&values[i]);
    }
    // A property the set lacks comes back as VT_EMPTY, which both helpers pass over.
    if (SUCCEEDED(storage->ReadMultiple(12, specs, values))) {
        takeText(fileType, values[0]);
        takeNumber(width, values[1]);
        takeNumber(height, values[2]);
        takeNumber(resolutionX, values[3]);
        takeNumber(resolutionY, values[4]);
        takeNumber(bitDepth, values[5]);
        takeText(colorSpace, values[6]);
        takeText(compression, values[7]);
        takeNumber(transparency, values[8]);
        takeNumber(gamma, values[9]);
        takeNumber(frameCount, values[10]);
        takeText(dimensions, values[11]);
        for (int i = 0; i < 12; ++i)
            PropVariantClear(&values[i]);
    }
    storage->Release();
    setStorage->Release();
}

intvec2d ImageSummary::pictureSize(const String& path, const ItemIDList* item)
{
    const intvec2d own = Image::getFileSize(path);
    if (own.x > 0 && own.y > 0)
        return own;
    // Where the shell has no summary for the file this retries for a while.
    const ImageSummary summary(item ? *item : ItemIDList::fromPath(path));
    // One known side is not enough: a width of 640 with a height of 0 gives (0, 0).
    if (summary.width > 0 && summary.height > 0)
        return intvec2d(summary.width, summary.height);
    return intvec2d(0, 0);
}
