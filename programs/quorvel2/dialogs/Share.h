// The share dialog: the user's own designs or decorations that the maker's server does not
// know yet, each with a rendered preview and its facts; the ticked ones are uploaded (package,
// picture, information file) on the FTP worker and registered with the web server.
#pragma once

#include "dialogs/Dialog.h"

#include "decorations/Design.h"

#include "core/Color.h"
#include "core/Matrix.h"
#include "core/SCList.h"
#include "core/String.h"
#include "core/Surface.h"
#include "core/Vector.h"
#include "platform/DialogBitmap.h"
#include "platform/DialogTemplate.h"
#include "platform/FTPClientModeless.h"
#include "render/Device.h"

#include <windows.h>

#include <atomic>
#include <stdint.h>
#include <vector>

class BasePackage;
class FileInterface;
class Window;

class Dialog::Share : public Template, public Network::FTPClientModeless
{
public:
    // One offered package.
    struct Entry
    {
        BasePackage* package = nullptr;
        surface2d<Color24> previewPicture;
        surface2d<Color24> uploadPicture;
        DialogTools::Bitmap rowBitmap;
        int checkBoxId = 0;
        String digest;
    };

    // One file of an upload; the information file carries its entry and registers it once
    // the server confirmed it.
    class File : public Network::FTPClient::File
    {
    public:
        File() : entry(nullptr), mode(0) {}
        void onSent() override;

        Entry* entry;
        int mode;
    };

    // Status values.
    enum
    {
        opening,
        ready,
        sending,
        failed,
        successful
    };

    // Mode 0 designs, 1 decorations; the FTP job for the maker's server.
    explicit Share(int mode);
    // Ends a running upload (aborted, joined), then deletes the entries and the window.
    ~Share() override;

    // Opens the dialog over the owner and builds the list; an open dialog only comes to the
    // front.
    void show(Window* ownerWindow);
    // Closes the window and asks the registry to delete the dialog.
    void close(INT_PTR result) override;
    // Centred over the owner's window (the registry's placement).
    void placeOverOwner();
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Everything checked below: the list, the status and the files an upload sends.
    int getMode() const { return mode; }
    int getStatus() const { return status.load(); }
    SCList<Entry>& getEntries() { return entries; }
    HWND getPanel() const { return panel; }
    HWND getContainer() const { return container; }
    int getContentHeight() const { return contentHeight; }
    int getScrollPosition() const { return scrollPosition; }
    // The bytes the size line counts for the ticked rows.
    int64_t getTickedBytes();
    // The design or decoration information file of the package and digest.
    static bool writeInformation(FileInterface& out, BasePackage& package, const String& digest, int mode);
    // The digest is on the known list (exact comparison).
    static bool isKnown(const std::vector<String>& known, const String& digest);
    // The known list's lines (split at line feeds, each cut to 99 characters).
    static std::vector<String> downloadKnown(int mode);

    // A camera that looks along direction (up towards upHint) at the eight corners through a
    // perspective of vertical field of view fovDegrees and aspect height / width: every corner
    // lies inside, the side planes touch them on one axis, and the outline is centred on both.
    static matrix3d& frameCorners(matrix3d& viewMatrix, const vec3d corners[8], const vec3d& direction,
                                  const vec3d& upHint, float fovDegrees, float aspect);

    // The worker: the ticked packages' files, in row order.
    void transfer() override;
    int run(Thread* thread, int parameter) override;

    // The temporary decoration whose pictures a shared decoration gets.
    class DecoPreview;
    // A rendered picture (top row first) turned into the order the entries keep: bottom row
    // first, as the row bitmap and the BMP writer take it.
    static void keepBottomUp(surface2d<Color24>& picture);

private:
    void listDesigns();
    void listDecorations();
    // A new entry for the package at the end of the list; null when out of memory.
    Entry* appendEntry(BasePackage* package, const String& digest);
    // A row for the design: its entry, its preview and its upload picture. False when no entry
    // could be made.
    bool addDesignEntry(Design::Package* package, const String& digest, int index);
    void addRow(Entry* entry, int index);
    void showNothingNew(const wchar_t* key);
    void updateSize();
    // Main thread: the texts and controls of a status.
    void applyStatus(int value);
    // Worker: posts the status to the window, whose thread applies it.
    void postStatus(int value);
    void setTexts();
    void setupScroll();
    void applyScroll();
    void submit();

    static INT_PTR CALLBACK containerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK panelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    Window* owner;
    D3D::Device::SwapChain* view;
    int mode;
    intvec2d previewSize;
    SCList<Entry> entries;
    HWND container;
    HWND panel;
    int contentHeight;
    int viewHeight;
    int scrollPosition;
    std::atomic<int> status;
    // The rows ticked when Submit was pressed (read by the worker).
    std::vector<Entry*> ticked;
    std::atomic<bool> transferred;
    std::atomic<HWND> target;
};
