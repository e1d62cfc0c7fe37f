// A placed web link: the page's picture on the frame (taken by a worker), opening the page,
// and the dialog that asks for the address with a live preview.
#pragma once

#include "core/Image.h"
#include "core/String.h"
#include "core/Thread.h"
#include "decorations/FuncInstInterface.h"
#include "functions/URL.h"
#include "platform/DialogHyperLink.h"
#include "platform/DialogTemplate.h"
#include "render/StructTexture.h"
#include "render/SwapChain.h"

#include <atomic>

class Decoration;
class Room;
class WebBrowser;

class DecoManager::Functions::URL::Instance : public Template, public Thread::Method, public FuncInstInterface
{
public:
    static const int commandOpen = 30056;
    static const int commandUpdate = 30057;
    static const int commandChangeURL = 30058;
    // Characters the dialog's fields hand over, the terminating zero included.
    static const int fieldCapacity = 261;
    // The hidden browser's page size in pixels, and the dialog's preview timer.
    static const int pageWidth = 512;
    static const int pageHeight = 381;
    static const int previewTimerMs = 100;
    // The quiet time after the last key before the preview loads.
    static const int previewDelayMs = 1000;
    // How long the destructor waits for the worker before it waits for its end unbounded.
    static const int stopWaitMs = 1000;

    // Browsers of the worker and the dialog; tests put in a fake.
    static WebBrowser* (*makeBrowser)();
    // The millisecond clock of the preview's delay; tests put in their own.
    static DWORD (*clock)();
    // The clipboard's text (empty when it has none); tests put in their own.
    static String (*clipboardText)();

    // Null when it cannot be allocated.
    static Instance* create(URL& definition, D3D::Device::SwapChain* view, Decoration* decoration,
                            BaseEntityData* data);
    // With a decoration: the frame on it ("PictureWait" in a room, else "URLPreview") and
    // the stored address and title, whose picture is then taken.
    Instance(URL& definition, D3D::Device::SwapChain* view, Decoration* decoration, BaseEntityData* data);
    // The worker is stopped (a bounded wait, then its end), the picture released and an
    // open dialog closed.
    ~Instance() override;

    // The instance of decoration, or null.
    static Instance* of(Decoration* decoration);
    // A new link of the package in the room: an instance without decoration asks for the
    // address; its OK places the decoration, and closing deletes the instance. Null when the
    // dialog could not open.
    static Instance* placeNew(URL& definition, Room* room);

    // ---- FuncInstInterface.
    // "Open", "Update" and "ChangeURL".
    void onCommand(int command, Window* window) override;
    void addMenuItems(EntityManager::SubEntity* hit, Window* window, DialogMenu& menu) override;
    // Opens the address; taken.
    bool onClick(EntityManager::SubEntity* hit, Window* window) override;
    // Text 9 = address, text 10 = title.
    void writeData(BaseEntityData& record) override;
    // The tooltip becomes the title.
    void appendTooltip(String& text) override;
    // The frame's collision box.
    void onBuild() override;
    // takePicture, and a restart that waited for the old worker's end.
    void update() override;
    // Not while the worker runs or its picture waits.
    bool canIdle() const override;

    // In a room only: a running worker is asked to stop (its picture will be dropped), the
    // picture goes, and a new worker takes the page.
    void refresh() override;
    // A picture the worker made for the current address goes onto the frame.
    void takePicture();
    // Opens the link dialog (resource 381) over the window (may be null).
    void openDialog(Window* window);
    // Opens the address in the user's browser when it is a web address (see webAddress).
    bool openAddress() const;

    // The address to open or navigate to: http and https addresses as they are, text
    // starting with "www." behind "http://"; empty for everything else (paths, other schemes).
    static String webAddress(const String& text);
    // The address field's first text for a new link from the clipboard's text.
    static String prefill(const String& clipboard);

    // The dialog.
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // The worker's single step.
    int run(Thread* thread, int parameter) override;
    // The definition goes before the instance (editor preview).
    void detachDefinition() { definitionGone = 1; }

    const String& getAddress() const { return address; }
    const String& getTitle() const { return title; }
    void setLink(const String& newAddress, const String& newTitle);
    bool isWorking() { return worker.hasHandle(); }
    // The page picture on the frame (empty until one arrived).
    const StructTexture& getPicture() const { return picture; }
    // The generation of the picture being taken: each refresh starts a new one.
    int32_t getGeneration() const { return generation.load(); }

    // The dialog's state.
    WebBrowser* dialogBrowser;
    DWORD lastKeyTime;
    int32_t previewDone;
    int32_t browserIdle;
    int32_t closeRequest;
    int32_t browserMade;

private:
    // Asks a running worker to stop and wakes it from a page wait.
    void stopWorker();
    void startWorker();
    void onTimer();
    void makeDialogBrowser();
    void finishClose();
    void setTexts();
    void placeDecoration(const String& newAddress, const String& newTitle);
    EntityManager::SubEntity* frameEntity();
    static LRESULT CALLBACK addressEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);

    URL& definition;
    D3D::Device::SwapChain* view;
    Decoration* decoration;
    Window* dialogWindow;
    Room* newLinkRoom;
    String address;
    String title;
    StructTexture picture;
    Thread worker;
    int32_t restartPending;
    int32_t definitionGone;
    DialogTools::HyperLink helpLink;

    // Handed between the worker and the main thread under lock.
    CRITICAL_SECTION lock;
    std::atomic<int32_t> generation;
    std::atomic<int32_t> pictureReady;
    String workerAddress;
    String workerPreviewPath;
    int32_t workerGeneration;
    Image workerPicture;
    String workerTitle;
    WebBrowser* workerBrowser;
    DWORD workerThreadId;
};
