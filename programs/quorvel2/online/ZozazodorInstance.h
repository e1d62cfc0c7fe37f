// A placed picture board: every 20 seconds the next picture from the maker's web server,
// the frame morphed to its proportions while the picture is swapped; and the submit dialog
// that uploads a JPEG of the user's with an e-mail address to the board's FTP server.
#pragma once

#include "core/String.h"
#include "core/Vector.h"
#include "decorations/FuncInstInterface.h"
#include "decorations/FunctionManager.h"
#include "functions/Zozazodor.h"
#include "platform/DialogBitmap.h"
#include "platform/DialogHyperLink.h"
#include "platform/DialogTemplate.h"
#include "platform/FTPClientModeless.h"
#include "platform/HTTPDownload.h"
#include "render/StructTexture.h"

#include <windows.h>

#include <atomic>
#include <stdint.h>
#include <vector>

class Decoration;
class Window;

class DecoManager::Functions::Zozazodor::Instance : public Template,
                                                    public FuncInstInterface,
                                                    public Zozazodor::Preview
{
public:
    enum Command { commandSubmit = 30054, commandUpdate = 30055 };
    // Submit status.
    enum Status { ready = 0, sending = 1, failed = 2, successful = 3 };
    // Milliseconds between the end of one change and the next download.
    static const int32_t period = 20000;
    // The fade's step per frame at frame factor 1 (20 frames for a change).
    static constexpr float fadeStep = 0.05f;
    // Height over width of the picture area before the first picture.
    static constexpr float startAspect = 0.74052f;
    // The largest picture taken, by download or for upload (5 MiB).
    static const int64_t maxPictureBytes = 5242880;
    // Characters of an upload name.
    static const int uploadNameLength = 12;
    // The longest e-mail address read from the edit.
    static const int emailLength = 259;

    // The picture download from the maker's web server ("WebHost", "HttpPort").
    class Download : public Network::HTTPDownload
    {
    public:
        explicit Download(Instance& owner);
        // Stopped before the owner's fields go.
        ~Download() override;
        // "/Zozazodor/get.php?id=" + the picture id, then the id + 1.
        bool prepare() override;
        // Keeps a copy of a body of 1 to 5 MiB bytes for the main thread; nothing else.
        void onDownloaded(FileArray* result) override;
        using HTTPDownload::stop;

    private:
        Instance& owner;
    };

    // The upload to the picture board's FTP server.
    class Upload : public Network::FTPClientModeless
    {
    public:
        explicit Upload(Instance& owner);
        // Stopped before the owner's fields go.
        ~Upload() override;
        // The picture and the address file under the upload name.
        void transfer() override;
        // A refused login is reported to the dialog.
        int run(Thread* thread, int parameter) override;
        // Cancel while sending: the control and the data connection are aborted.
        void abortTransfer()
        {
            abort();
            dataSocket.abort();
        }
        using FTPClientModeless::stop;

    private:
        Instance& owner;
        std::atomic<bool> transferred;
    };

    // Null when it cannot be made.
    static Instance* create(Zozazodor& definition, Decoration* decoration);
    // The function manager's maker of the kind.
    static FuncInstInterface* make(DecoManager::Functions::Definition& definition, const FunctionManager::MakeArgs& args);
    // The instance of the decoration's board, or null.
    static Instance* of(Decoration* decoration);

    // With a decoration: the frame mesh (kind 4) showing "PictureWait" in a room, else
    // "ZozazodorPreview"; the picture area (1, 0.74052); the first fetch is due at once.
    Instance(Zozazodor& definition, Decoration* decoration);
    // Download and upload aborted and joined, the dialog closed, the textures released.
    ~Instance() override;

    // ---- FuncInstInterface.
    // 30054 opens the submit dialog, 30055 fetches the next picture at once.
    void onCommand(int command, Window* window) override;
    // "SubmitPic" (30054), "UpdatePic" (30055).
    void addMenuItems(EntityManager::SubEntity* hit, Window* window, DialogMenu& menu) override;
    // Opens the submit dialog; taken.
    bool onClick(EntityManager::SubEntity* hit, Window* window) override;
    void writeData(BaseEntityData&) override {}
    // The text becomes "Zozazodor"'s.
    void appendTooltip(String& text) override;
    // The frame's collision box, 0.04 x the placement's z row thick.
    void onBuild() override;
    // The picture cycle.
    void update() override { step(); }
    // A resting window runs the cycle too and is woken when a change begins.
    void onIdle() override;
    // Not while a download runs, a picture waits or a change goes on.
    bool canIdle() const override;

    // ---- The preview's side for the definition.
    void runUpdate() override { step(); }
    void detachDefinition() override { definitionGone = true; }

    // ---- The picture cycle.
    // One step: a finished download taken, a due fetch started, a change carried on.
    void step();
    // Only with a decoration and no download running: the next texture released, the ready
    // flag cleared, the download started.
    void fetchNext();
    // Main thread: a downloaded body becomes the next texture ("UserPic", 256 x 256, DXT1)
    // and the new size; a body that is no picture, or of width or height 0, keeps the
    // current one. False when nothing was taken.
    bool takeDownload();
    // (1, aspect) for an aspect of at most 1, else (1 / aspect, 1); aspect = height / width.
    static vec2d fitSize(int width, int height);

    // ---- The submit dialog (resource 393).
    // Remembers the window and opens the dialog modeless over it (an open one comes to the
    // front).
    void showSubmitDialog(Window* window);
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // The preview's size for a picture in the preview area: the area's width when its height
    // over width is the larger, else its height, the other side by the picture's proportions
    // (truncated).
    static SIZE previewSize(int areaWidth, int areaHeight, int pictureWidth, int pictureHeight);
    // Main thread: the status, its texts and its effects (success: the registry value, the
    // picture's page).
    void setStatus(int value);
    // The chosen file taken as the picture to send: false (and a message) over 5 MiB, false
    // when it is not a picture.
    bool choosePicture(const String& path);
    // The picture board's FTP service settings: "BoardFtpHost", "BoardFtpPort",
    // "BoardFtpUser", "BoardFtpPassword" (never logged).
    static String ftpHost();
    static uint16_t ftpPort();
    static void account(String& user, String& password);
    // The address bytes of the ".txt": the system's ANSI code page, no terminator.
    static std::vector<uint8_t> addressBytes(const String& address);

    // The shell's open of the picture's page; tests replace it.
    static bool (*openPage)(const wchar_t* address);

    // ---- State, read by the tests.
    Decoration* getDecoration() const { return decoration; }
    Zozazodor& getDefinition() const { return definition; }
    int32_t getPictureId() const { return pictureId.load(); }
    float getFade() const { return fade; }
    bool isPictureReady() const { return pictureReady; }
    const vec2d& getCurrentSize() const { return currentSize; }
    const vec2d& getNewSize() const { return newSize; }
    uint32_t getNextTime() const { return nextTime; }
    const StructTexture& getNextTexture() const { return nextTexture; }
    int getStatus() const { return status.load(); }
    const String& getUploadName() const { return uploadName; }
    const String& getPicturePath() const { return picturePath; }
    const String& getEmail() const { return email; }
    bool isPictureChosen() const { return pictureChosen; }
    bool isEmailValid() const { return emailValid; }
    const DialogTools::Bitmap& getPreview() const { return preview; }
    Download& getDownload() { return download; }
    Upload& getUpload() { return upload; }
    // The frame's sub-entity, or null.
    EntityManager::SubEntity* frameEntity();

private:
    void applySize(const vec2d& size, bool rebuild);
    void wakeRoomWindow();
    void setTexts();
    void refreshSendButton();
    void send();
    void cancel();
    void readEmail();
    void closeDialog();
    static LRESULT CALLBACK placeholderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    Zozazodor& definition;
    Decoration* decoration;
    Window* ownerWindow;
    bool definitionGone;
    std::atomic<int32_t> pictureId;
    // The worker's copy of a body, handed over once the download has ended.
    std::vector<uint8_t> body;
    std::atomic<bool> bodyWaiting;
    StructTexture nextTexture;
    bool pictureReady;
    vec2d currentSize;
    vec2d newSize;
    float fade;
    uint32_t nextTime;
    std::atomic<int> status;
    DialogTools::Bitmap preview;
    String picturePath;
    String email;
    String uploadName;
    bool pictureChosen;
    bool emailValid;
    DialogTools::HyperLink helpLink;
    std::atomic<HWND> target;
    // Declared last: destroyed first, so no worker outlives the fields it uses.
    Upload upload;
    Download download;
};
