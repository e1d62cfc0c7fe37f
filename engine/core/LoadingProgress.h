// Waiting screens shown over the program's windows while it starts: a grey snapshot of what
// each window showed last time, stretched over it, with a caption and a row of dots that a
// worker thread of lowest priority redraws every 300 ms.
#pragma once

#include "core/Color.h"
#include "core/SCList.h"
#include "core/String.h"
#include "core/Surface.h"
#include "core/Thread.h"
#include "core/Vector.h"

#include <mutex>
#include <stdint.h>

class FileArray;
struct HWND__;
struct HFONT__;
struct HBITMAP__;

class LoadingProgress : public Thread::Method
{
public:
    // Where a screen's snapshot comes from: the renderer implements it for a render view, so
    // the core stays free of the renderer.
    class View
    {
    public:
        // The view's last frame at width x height into image (rows top first); false when it
        // cannot be captured.
        virtual bool captureImage(surface2d<Color24>& image, int width, int height) = 0;

    protected:
        ~View() = default;
    };

    // The waiting screen of one window.
    class Screen
    {
    public:
        // Units of the caption with its dots, terminating zero included.
        static const int textCapacity = 124;

        Screen(LoadingProgress* owner, const String& snapshotPath);
        // Closes the screen.
        ~Screen();
        Screen(const Screen&) = delete;
        Screen& operator=(const Screen&) = delete;

        // Nothing and false unless window is a live window. Otherwise keeps the window and the
        // caption (cut so that it and three dots fit textCapacity), makes the caption font,
        // loads the picture, makes the bitmaps, starts the owner's thread when it is not
        // running and returns true.
        bool attach(HWND__* window, const String& caption);
        bool show(HWND__* window, const String& caption) { return attach(window, caption); }
        // The view whose picture saveSnapshot stores; not owned.
        void setView(View* newView) { view = newView; }
        // Writes the grey snapshot of the view to snapshotPath (replacing the old file only
        // after a complete write). Nothing and false without a view or path, or when the
        // picture cannot be compressed or written.
        bool saveSnapshot();
        bool saveImage() { return saveSnapshot(); }
        // DeleteFileW's result for snapshotPath.
        bool deleteSnapshot();
        bool deleteImage() { return deleteSnapshot(); }
        // When attached: frees the font, the bitmaps and the pictures, forgets the window and
        // the caption. Waits while the worker draws this screen.
        void close();

        // Loads the picture once: the snapshot file when it decodes to a grey picture of the
        // owner's snapshot size, else the owner's default picture resource. False when
        // neither gave pixels (the picture stays empty).
        bool loadPicture();
        // Draws one frame into the window and advances the dots; nothing when not attached
        // or when the window is gone. Called by the worker with the list locked.
        void draw();

        bool isAttached() const { return window != nullptr; }
        const surface1d<unsigned char>& getPicture() const { return picture; }
        // The number of dots the next frame draws, 0 to 3.
        int getDotCount() const { return dotCount; }
        const String& getSnapshotPath() const { return snapshotPath; }

        // Grey value as an R5G6B5 word: (g >> 3) << 11 | (g >> 2) << 5 | (g >> 3).
        static uint16_t toR5G6B5(uint8_t grey);
        // The caption followed by dots dots into text (textCapacity units), always terminated.
        static void formatText(wchar_t* text, const String& caption, int dots);

    private:
        void makeBitmaps(int depth);
        void freeResources();

        LoadingProgress* owner;
        HWND__* window;
        View* view;
        HFONT__* font;
        String snapshotPath;
        String caption;
        surface1d<unsigned char> picture;
        surface1d<ColorR5G6B5> picture16;
        surface1d<Color> picture32;
        uint8_t* backBuffer;
        HBITMAP__* pictureBitmap;
        HBITMAP__* backBufferBitmap;
        intvec2d captionSize;
        intvec2d backBufferSize;
        int dotCount;
    };

    // No screens; the thread is not started. The snapshot is size x size pixels (a multiple
    // of 8); defaultPictureId names an RCDATA resource of the program in the same format.
    LoadingProgress(int size, uint32_t defaultPictureId);
    // Stops the thread (waiting up to 1000 ms, then until it ends), then deletes every screen.
    ~LoadingProgress();
    LoadingProgress(const LoadingProgress&) = delete;
    LoadingProgress& operator=(const LoadingProgress&) = delete;

    // A new detached screen for the path, appended to the list; null when out of memory.
    Screen* addScreen(const String& snapshotPath);
    // Takes the screen out of the list and deletes it; false when it is not in the list.
    bool removeScreen(Screen* screen);
    // Draws every screen in list order, then sleeps 300 ms; returns 1 (run again).
    int run(Thread* thread, int parameter) override;
    // One drawing pass over the screens, with the list locked.
    void drawScreens();
    // Stops the thread and waits for it, then closes every screen (they stay in the list).
    void finish();
    void close() { finish(); }

    bool isRunning() { return thread.hasHandle(); }
    const intvec2d& getSnapshotSize() const { return snapshotSize; }
    uint32_t getDefaultPictureId() const { return defaultPictureId; }

    // The grey snapshot's content: captured (null when the capture failed: a picture of red,
    // green and blue 63) at size, turned grey, blurred twice and compressed with the block
    // codec into out (emptied first). False when the picture cannot be made or compressed.
    static bool buildSnapshot(const surface2d<Color24>* captured, const intvec2d& size, FileArray& out);
    // The grey byte of a colour: (76 red + 150 green + 29 blue) / 255, cut toward zero.
    static uint8_t greyOf(uint8_t red, uint8_t green, uint8_t blue);
    // One 3 x 3 box pass: every pixel becomes the mean (cut toward zero) of the nine around
    // it, the indices clamped to the edges.
    static void boxBlur(surface1d<unsigned char>& picture);
    // Decodes a grey picture of width x height (any size when either is 0) into picture.
    // False (picture untouched) for a stream that does not decode to one byte per pixel of
    // that size.
    static bool decodePicture(const uint8_t* bytes, int32_t length, int width, int height,
                              surface1d<unsigned char>& picture);

private:
    SCList<Screen> screens;
    Thread thread;
    uint32_t defaultPictureId;
    intvec2d snapshotSize;
    // Guards the list and the screens' drawing state between the worker and the main thread.
    std::recursive_mutex lock;
};
