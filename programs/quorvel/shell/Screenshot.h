// The "Send Screenshot" dialog: the desktop captured once when it opens, a preview, the size,
// the sender's name and an upload of two preview bitmaps and the name to the maker's FTP
// server. Closing it outside a transfer opens the current-design dialog.
#pragma once

#include "shell/Design.h"

class Screenshot
{
public:
    static const int dialogId = 191;
    enum Control { nameLabel = 1028, nameField = 1172 };
    // The longest name read from the field.
    static const int nameLength = 8192;

    class Upload : public PictureUpload
    {
    public:
        // Starts with the screenshot account (service settings).
        Upload(const String& name, const surface2d<Color24>& picture, const std::vector<int>& widths);
        // Stops and joins the session before the name goes.
        ~Upload() override;
        // The two previews, then the name text, after the login.
        void transfer() override;

    private:
        String name;
    };

    Screenshot();
    ~Screenshot();

    void show();
    void setPreviewWidths(const std::vector<int>& widths);
    void freePreviewWidths();
    // The main view's back buffer at 1024 pixels wide, and the preview.
    void makeScreenshot();
    // The previews' bytes at 4 per pixel plus a quarter, "%.2f MB".
    String getSizeText() const;
    // Width and height of the preview of that index.
    POINT getPreviewSize(int index) const;
    void setStatus(int state);
    void close();
    void closeDialog();

    HWND getWindow() const { return hwnd; }
    int getState() const { return state; }
    Upload* getUpload() const { return upload; }
    const surface2d<Color24>& getPicture() const { return picture; }

    static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    void applyUpload();
    void send();

    HWND hwnd;
    int state;
    std::vector<int> previewWidths;
    surface2d<Color24> picture;
    DialogTools::Bitmap preview;
    Upload* upload;
};

extern Screenshot screenshot;
