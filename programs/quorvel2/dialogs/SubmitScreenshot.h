// The screenshot dialog: a picture of the owner window's scene (without its interface) with
// a preview; on Send the web server is asked whether the picture may come, then the picture
// and the given name are uploaded on the FTP worker and the picture is registered.
#pragma once

#include "dialogs/Dialog.h"

#include "core/Color.h"
#include "core/String.h"
#include "core/Surface.h"
#include "platform/DialogBitmap.h"
#include "platform/DialogHyperLink.h"
#include "platform/DialogTemplate.h"
#include "platform/FTPClientModeless.h"

#include <windows.h>

#include <atomic>

class FileArray;
class Window;

class Dialog::SubmitScreenshot : public Template, public Network::FTPClientModeless
{
public:
    // Status values.
    enum
    {
        ready,
        sending,
        failed,
        successful
    };
    // The longest name read from the edit.
    static constexpr int nameLength = 259;

    SubmitScreenshot();
    // Ends a running upload (aborted, joined) before the picture and texts go.
    ~SubmitScreenshot() override;

    // Opens the dialog over the owner (the capture happens while it initialises); an open
    // dialog comes to the front.
    void show(Window* ownerWindow);
    void close(INT_PTR result) override;
    void placeOverOwner();
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The picture of the owner's view, 783 pixels wide, rows bottom row first.
    void makeScreenshot();
    // The MD5 text of the picture's pixels as one block of rows (blue, green, red).
    static String pictureDigest(surface2d<Color24>& picture);
    // The name file: EF BB BF and the name in UTF-8.
    static bool writeNameFile(FileArray& out, const String& name);

    int getStatus() const { return status.load(); }
    surface2d<Color24>& getPicture() { return picture; }
    const String& getDigest() const { return digest; }
    const DialogTools::Bitmap& getPreview() const { return preview; }

    void transfer() override;
    int run(Thread* thread, int parameter) override;

private:
    void applyStatus(int value);
    void postStatus(int value);
    void setTexts();
    void send();

    Window* owner;
    std::atomic<int> status;
    surface2d<Color24> picture;
    DialogTools::Bitmap preview;
    String name;
    String digest;
    DialogTools::HyperLink helpLink;
    std::atomic<bool> transferred;
    std::atomic<HWND> target;
};
