// Waiting screens: loading the stored snapshot, drawing with GDI on the worker, and saving
// the next snapshot from the render view.
#include "core/LoadingProgress.h"

#include "core/BlockImage.h"
#include "core/CrashTrace.h"
#include "core/DebugLog.h"
#include "core/FileArray.h"
#include "core/FileSystem.h"
#include "core/Resource.h"

#include <windows.h>

#include <string.h>
#include <wchar.h>

// Draws grey waiting pictures over windows with GDI and builds the pictures shown on the next
// start. Attaching a screen decodes its picture, turns it into a bitmap of the window's colour
// depth and starts the one worker thread that serves the whole list. The worker then composes each
// attached screen in a back buffer, copies it to the window and sleeps. Saving goes the other way:
// a view's frame becomes grey, is blurred twice, compressed and written to the path that loading
// reads. The list and the drawing state share one recursive lock, because list passes hold it
// while a screen's own methods take it again.
TRACE_FILE(L"core/LoadingProgress.cpp");

namespace {
// The pause follows the drawing, so the time between frames is 300 ms plus the drawing time.
const unsigned kFrameMilliseconds = 300;
const unsigned kStopWaitMilliseconds = 1000;
// The caption must leave room for three dots and the terminating zero.
const int kCaptionLimit = LoadingProgress::Screen::textCapacity - 4;
}

// ---- LoadingProgress ----

LoadingProgress::LoadingProgress(int size, uint32_t defaultPictureId)
    : thread(this, 0), defaultPictureId(defaultPictureId), snapshotSize(size, size)
{
}

// The thread is stopped before the lock is taken, since the worker needs the lock to finish its
// pass and waiting for it with the lock held could hang.
LoadingProgress::~LoadingProgress()
{
    TRACE_HERE();
    if (thread.hasHandle() && !thread.stop(true, kStopWaitMilliseconds))
        thread.terminate();
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Done here and not left to the members' own destruction: a dying Screen takes the owner's
    // lock in close(), and that mutex, declared last, is destroyed before the list.
    screens.deleteAll();
}

// The list owns the new screen, so the pointer holds until removeScreen or the owner's destructor.
// The lock covers the append because the worker may be walking the list.
LoadingProgress::Screen* LoadingProgress::addScreen(const String& snapshotPath)
{
    Screen* screen = new (std::nothrow) Screen(this, snapshotPath);
    if (!screen)
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!screens.append(screen)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

// Searching and deleting happen under one lock, so the worker cannot be drawing the screen while
// it goes away. The pointer is compared but not dereferenced, so an unlisted one just gives false.
bool LoadingProgress::removeScreen(Screen* screen)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (SCList<Screen>::Node* node = screens.getHead(); node; node = node->next) {
        if (node->element == screen) {
            node->remove(true);
            return true;
        }
    }
    return false;
}

// The sleep lies outside drawScreens and thus outside the lock, which leaves other threads the
// pause in which to attach, close or remove screens.
int LoadingProgress::run(Thread*, int)
{
    drawScreens();
    Thread::sleep(kFrameMilliseconds);
    return 1;
}

void LoadingProgress::drawScreens()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (SCList<Screen>::Node* node = screens.getHead(); node; node = node->next)
        node->element->draw();
}

// The worker must have ended before the lock is taken, or it could wait for the lock in
// drawScreens while this thread waits for it. The screens stay listed, so a later attach can use
// them and start the thread again.
void LoadingProgress::finish()
{
    TRACE_HERE();
    thread.terminate();
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (SCList<Screen>::Node* node = screens.getHead(); node; node = node->next)
        node->element->close();
}

uint8_t LoadingProgress::greyOf(uint8_t red, uint8_t green, uint8_t blue)
{
    // The weights 76/65025, 150/65025 and 29/65025 times 255, in whole numbers: rounded
    // floating-point weights fall just short and would turn white into 254.
    return static_cast<uint8_t>((76 * red + 150 * green + 29 * blue) / 255);
}

// At the edges the clamped indices count border pixels repeatedly, so there are still nine
// samples: for pixel (0, 0) that pixel counts four times, (1, 0) and (0, 1) twice each and (1, 1)
// once. If the copy cannot be allocated the picture stays unblurred.
void LoadingProgress::boxBlur(surface1d<unsigned char>& picture)
{
    const int width = picture.width;
    const int height = picture.height;
    if (!picture.getData() || width <= 0 || height <= 0)
        return;
    // The sums read from a copy, because writing in place would mix pixels already blurred into
    // their right and lower neighbours.
    surface1d<unsigned char> source(width, height);
    if (!source.getData())
        return;
    memcpy(source.getData(), picture.getData(), static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                int row = y + dy < 0 ? 0 : (y + dy >= height ? height - 1 : y + dy);
                for (int dx = -1; dx <= 1; ++dx) {
                    int column = x + dx < 0 ? 0 : (x + dx >= width ? width - 1 : x + dx);
                    sum += source.pixel(column, row);
                }
            }
            picture.pixel(x, y) = static_cast<unsigned char>(sum / 9);
        }
    }
}

bool LoadingProgress::buildSnapshot(const surface2d<Color24>* captured, const intvec2d& size, FileArray& out)
{
    TRACE_HERE();
    out.clear();
    if (size.x <= 0 || size.y <= 0)
        return false;
    // A capture of another size counts as failed, as the loop below indexes it with the requested
    // size.
    bool fromCapture = captured && captured->width == size.x && captured->height == size.y &&
                       captured->columns != nullptr;
    surface1d<unsigned char> grey(size.x, size.y);
    if (!grey.getData())
        return false;
    // The weights of greyOf add up to 255, so equal channels keep their value: 255 * 63 / 255 =
    // 63.
    const uint8_t failed = greyOf(63, 63, 63);
    for (int y = 0; y < size.y; ++y) {
        for (int x = 0; x < size.x; ++x) {
            if (fromCapture) {
                const Color24& c = captured->pixel(x, y);
                grey.pixel(x, y) = greyOf(c.r, c.g, c.b);
            } else {
                grey.pixel(x, y) = failed;
            }
        }
    }
    // Two passes reach two pixels each way. A lone 255 on black becomes a 3 x 3 block of 28 (255 /
    // 9), then a 5 x 5 spot with 28 in the middle (9 * 28 / 9) and 3 at the corners (28 / 9).
    boxBlur(grey);
    boxBlur(grey);

    BlockImageInfo info;
    info.width = size.x;
    info.height = size.y;
    info.channels = 1;
    info.bytesPerChannel = 1;
    info.quality = 5;
    uint8_t* bytes = nullptr;
    int32_t length = 0;
    if (!compressBlockImage(info, grey.getData(), bytes, length))
        return false;
    int32_t written = out.write(bytes, length);
    free(bytes);
    // Rewinds, so that a reader of out starts at the first byte.
    out.seek(0, SeekStart);
    return written == length;
}

bool LoadingProgress::decodePicture(const uint8_t* bytes, int32_t length, int width, int height,
                                    surface1d<unsigned char>& picture)
{
    if (!bytes || length <= 0)
        return false;
    BlockImageInfo info = BlockImageInfo();
    uint8_t* pixels = nullptr;
    if (!decompressBlockImage(info, pixels, bytes, length))
        return false;
    // Format and size are checked before the old picture is freed, so a refused stream leaves it
    // as it was. The one-byte test also makes width * height the right length for the copy.
    bool fits = info.channels == 1 && info.bytesPerChannel == 1 && (width <= 0 || height <= 0 ||
                                                                     (info.width == width && info.height == height));
    if (fits) {
        picture.freeData();
        picture.allocate(info.width, info.height);
        fits = picture.getData() != nullptr;
        if (fits)
            memcpy(picture.getData(), pixels, static_cast<size_t>(info.width) * static_cast<size_t>(info.height));
    }
    free(pixels);
    return fits;
}

// ---- LoadingProgress::Screen ----

LoadingProgress::Screen::Screen(LoadingProgress* owner, const String& snapshotPath)
    : owner(owner), window(nullptr), view(nullptr), font(nullptr), snapshotPath(snapshotPath),
      backBuffer(nullptr), pictureBitmap(nullptr), backBufferBitmap(nullptr), dotCount(0)
{
}

LoadingProgress::Screen::~Screen()
{
    close();
}

uint16_t LoadingProgress::Screen::toR5G6B5(uint8_t grey)
{
    return static_cast<uint16_t>(((grey >> 3) << 11) | ((grey >> 2) << 5) | (grey >> 3));
}

// Dots outside 0 to 3 are clamped. The dots are a tail of the literal: for 1 the pointer moves by
// 2 and leaves ".", for 0 it moves by 3 and leaves the empty string.
void LoadingProgress::Screen::formatText(wchar_t* text, const String& caption, int dots)
{
    static const wchar_t kDots[] = L"...";
    if (dots < 0)
        dots = 0;
    if (dots > 3)
        dots = 3;
    _snwprintf(text, textCapacity - 1, L"%s%s", caption.getText(), kDots + (3 - dots));
    // _snwprintf writes no terminator when the text fills the space it was given, so the last unit
    // is set by hand.
    text[textCapacity - 1] = 0;
}

// A picture already held is kept; freeResources empties it, so the next attach reads the file
// again. A snapshot of another size than the owner's is refused and the default picture is tried,
// which may have any size.
bool LoadingProgress::Screen::loadPicture()
{
    TRACE_HERE();
    if (picture.getData())
        return true;
    const intvec2d& size = owner->snapshotSize;
    bool loaded = false;
    if (!snapshotPath.isEmpty()) {
        FileInterface* file = FileSystem::open(snapshotPath, false, true, true);
        if (file->isOpen()) {
            FileArray copy(*file);
            file->close();
            loaded = copy.isOpen() && decodePicture(copy.data(), copy.size(), size.x, size.y, picture);
            if (!loaded)
                DebugLog::write(L"Waiting screen: snapshot %s refused\r\n", snapshotPath.getText());
        } else {
            file->close();
        }
    }
    // Integer resource ids have 16 bits; a larger value would be cut by the cast and name a
    // different resource.
    if (!loaded && owner->defaultPictureId <= 0xFFFF) {
        Resource resource(static_cast<uint16_t>(owner->defaultPictureId), MAKEINTRESOURCEW(10));
        if (resource.isOpen())
            loaded = decodePicture(resource.data(), resource.size(), 0, 0, picture);
        resource.close();
    }
    return loaded;
}

// Runs with the lock held and the window set, after loadPicture. Pixels are converted for 16 and
// 32 bits; at other depths the picture bitmap is created without initial content.
void LoadingProgress::Screen::makeBitmaps(int depth)
{
    const int width = picture.getData() ? picture.width : 0;
    const int height = picture.getData() ? picture.height : 0;
    const void* pixels = nullptr;
    if (width > 0 && height > 0) {
        const int count = width * height;
        if (depth == 16) {
            picture16.allocate(width, height);
            if (picture16.getData()) {
                for (int i = 0; i < count; ++i)
                    picture16.getData()[i] = ColorR5G6B5(toR5G6B5(picture.getData()[i]));
                pixels = picture16.getData();
            }
        } else if (depth == 32) {
            picture32.allocate(width, height);
            if (picture32.getData()) {
                for (int i = 0; i < count; ++i) {
                    uint8_t g = picture.getData()[i];
                    picture32.getData()[i] = Color::ColorARGB(255, g, g, g);
                }
                pixels = picture32.getData();
            }
        }
    }
    // An empty picture still gets a bitmap, so the caption is drawn over whatever it holds.
    pictureBitmap = CreateBitmap(width > 0 ? width : 1, height > 0 ? height : 1, 1, static_cast<UINT>(depth), pixels);

    RECT client = {0, 0, 0, 0};
    GetClientRect(window, &client);
    backBufferSize = intvec2d(client.right - client.left, client.bottom - client.top);
    // An empty client area leaves backBufferBitmap null, and draw then skips this screen.
    if (backBufferSize.x <= 0 || backBufferSize.y <= 0)
        return;
    // CreateBitmap reads rows padded to 16 bits.
    size_t stride = ((static_cast<size_t>(backBufferSize.x) * static_cast<size_t>(depth) + 15) / 16) * 2;
    // Zeroed memory makes the buffer start black. At 24 bits and a width of 101, a row has 2424
    // bits, or 303 bytes, and the stride becomes (2424 + 15) / 16 * 2 = 304.
    backBuffer = static_cast<uint8_t*>(calloc(stride * static_cast<size_t>(backBufferSize.y), 1));
    if (backBuffer)
        backBufferBitmap = CreateBitmap(backBufferSize.x, backBufferSize.y, 1, static_cast<UINT>(depth), backBuffer);
}

bool LoadingProgress::Screen::attach(HWND__* newWindow, const String& newCaption)
{
    TRACE_HERE();
    if (!newWindow || !IsWindow(newWindow))
        return false;
    {
        std::lock_guard<std::recursive_mutex> guard(owner->lock);
        // Attaching again first releases the earlier font, bitmaps and picture, whose handles
        // would otherwise be overwritten and lost.
        if (window)
            freeResources();
        window = newWindow;
        caption = newCaption;
        if (caption.getLength() > kCaptionLimit)
            caption.assignCounted(kCaptionLimit, newCaption.getText());
        dotCount = 0;

        // A negative height asks for the character height without internal leading; 40 points at
        // 96 dots per inch give 53 pixels.
        font = CreateFontW(-MulDiv(40, 96, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Arial");
        // The caption is measured without its dots, so its left edge stays put in draw while the
        // dots come and go.
        captionSize = intvec2d();
        HDC dc = GetDC(window);
        if (dc) {
            HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
            SIZE extent = {0, 0};
            if (GetTextExtentPoint32W(dc, caption.getText(), caption.getLength(), &extent))
                captionSize = intvec2d(extent.cx, extent.cy);
            if (previous)
                SelectObject(dc, previous);
            int depth = GetDeviceCaps(dc, BITSPIXEL);
            ReleaseDC(window, dc);
            loadPicture();
            makeBitmaps(depth);
        }
    }
    if (!owner->thread.hasHandle())
        owner->thread.start(THREAD_PRIORITY_LOWEST);
    return true;
}

// The window can be destroyed by its own thread at any time, hence the IsWindow test on each
// frame. Everything is composed in the back buffer and copied once, which avoids flicker.
void LoadingProgress::Screen::draw()
{
    std::lock_guard<std::recursive_mutex> guard(owner->lock);
    if (!window || !IsWindow(window) || !backBufferBitmap)
        return;
    HDC windowDc = GetDC(window);
    if (!windowDc)
        return;
    HDC backDc = CreateCompatibleDC(windowDc);
    HDC pictureDc = CreateCompatibleDC(windowDc);
    if (backDc && pictureDc) {
        HGDIOBJ oldBack = SelectObject(backDc, backBufferBitmap);
        HGDIOBJ oldPicture = pictureBitmap ? SelectObject(pictureDc, pictureBitmap) : nullptr;
        const int width = backBufferSize.x;
        const int height = backBufferSize.y;
        if (pictureBitmap && picture.getData()) {
            SetStretchBltMode(backDc, HALFTONE);
            // Windows asks for the brush origin to be set again after choosing HALFTONE, or the
            // brush pattern may be misaligned.
            SetBrushOrgEx(backDc, 0, 0, nullptr);
            StretchBlt(backDc, 0, 0, width, height, pictureDc, 0, 0, picture.width, picture.height, SRCCOPY);
        }

        wchar_t text[textCapacity];
        formatText(text, caption, dotCount);
        // Runs through 0, 1, 2, 3 and back to 0, so the text repeats every four frames.
        dotCount = (dotCount + 1) % 4;

        HGDIOBJ oldFont = font ? SelectObject(backDc, font) : nullptr;
        SetBkMode(backDc, TRANSPARENT);
        // Centres the bare caption: a width of 800 and a caption of 200 give 400 - 100 = 300, and
        // the dots extend to the right of it.
        RECT area = {(width >> 1) - (captionSize.x >> 1), 0, width, height};
        SetTextColor(backDc, RGB(70, 70, 70));
        DrawTextW(backDc, text, -1, &area, DT_SINGLELINE | DT_VCENTER);
        // The white text goes 2 pixels up and left over the dark one, which remains visible as a
        // shadow.
        OffsetRect(&area, -2, -2);
        SetTextColor(backDc, RGB(255, 255, 255));
        DrawTextW(backDc, text, -1, &area, DT_SINGLELINE | DT_VCENTER);
        if (oldFont)
            SelectObject(backDc, oldFont);

        BitBlt(windowDc, 0, 0, width, height, backDc, 0, 0, SRCCOPY);
        // The bitmaps must be selected out of the contexts before those are deleted, since
        // freeResources later deletes the bitmaps themselves.
        if (oldPicture)
            SelectObject(pictureDc, oldPicture);
        SelectObject(backDc, oldBack);
    }
    if (pictureDc)
        DeleteDC(pictureDc);
    if (backDc)
        DeleteDC(backDc);
    ReleaseDC(window, windowDc);
}

// The caller holds the lock. Clearing the window is what marks the screen as detached; the path
// and the view are kept for saveSnapshot and a later attach.
void LoadingProgress::Screen::freeResources()
{
    if (font)
        DeleteObject(font);
    if (pictureBitmap)
        DeleteObject(pictureBitmap);
    if (backBufferBitmap)
        DeleteObject(backBufferBitmap);
    font = nullptr;
    pictureBitmap = nullptr;
    backBufferBitmap = nullptr;
    picture16.freeData();
    picture32.freeData();
    free(backBuffer);
    backBuffer = nullptr;
    picture.freeData();
    window = nullptr;
    caption = String();
}

void LoadingProgress::Screen::close()
{
    std::lock_guard<std::recursive_mutex> guard(owner->lock);
    if (window)
        freeResources();
}

// A failed capture does not stop the save: null makes buildSnapshot produce the flat grey picture,
// which then replaces the old file.
bool LoadingProgress::Screen::saveSnapshot()
{
    TRACE_HERE();
    if (!view || snapshotPath.isEmpty())
        return false;
    const intvec2d& size = owner->snapshotSize;
    surface2d<Color24> captured;
    bool ok = view->captureImage(captured, size.x, size.y);
    FileArray bytes(4096);
    if (!buildSnapshot(ok ? &captured : nullptr, size, bytes))
        return false;
    return bytes.saveToFile(snapshotPath);
}

// Also false when the file does not exist, as DeleteFileW reports that as a failure.
bool LoadingProgress::Screen::deleteSnapshot()
{
    return !snapshotPath.isEmpty() && DeleteFileW(snapshotPath.getText()) != 0;
}
