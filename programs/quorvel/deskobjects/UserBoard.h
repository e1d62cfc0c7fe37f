// The picture board: a wall panel that shows users' pictures from the maker's web service, one
// every 20 seconds, cross-fading its proportions to each new one. From it a user sends a
// picture of their own (the shell's submission dialog).
#pragma once

#include "deskobjects/HoverTip.h"
#include "deskobjects/WallPanel.h"

#include "platform/HTTPDownload.h"

#include <atomic>
#include <stdint.h>
#include <vector>

class UserBoard : public WallPanel, public Network::HTTPDownload
{
public:
    static const UINT submitCommand = 30060;
    static const UINT nextCommand = 30062;
    static const UINT newCommand = 30067;
    static const UINT deleteCommand = 30036;
    // Milliseconds between pictures.
    static const DWORD interval = 20000;
    // A reply body above this many bytes is dropped before it is read.
    static const int32_t maxBody = 8 * 1024 * 1024;
    // The request of picture N.
    static const wchar_t requestFormat[];
    // The board's clock (timeGetTime); tests replace it.
    static DWORD(WINAPI* clock)();

    // mode: not used, the board always hangs at its preset (placement mode 8); name as for
    // any desk object. The first picture is asked for at once with a random number.
    UserBoard(EntityManager* scene, int mode, const String& name);
    // The download stopped and joined, the submission dialog closed before anything goes.
    ~UserBoard() override;

    int getKind() const override { return kindUserBoard; }
    void onPick(EntityManager::SubEntity* hit, EntityManager::PickEvent& event) override;
    void frame() override;
    bool isBusy() const override;

    // The proportions (x, y) of a picture of height / width r: the longer side is 1.
    static void aspectOf(float r, float out[2]);
    // While no board exists.
    static bool canCreate() { return count < 1; }
    // "UpdatePic": a download starts unless one runs.
    void nextPicture();
    // From frame and isBusy: when idle past nextSwitch, the next picture is asked for. True
    // while a downloaded picture waits.
    bool advance();
    // "SubmitPic" and a double click.
    void openSubmitDialog();

    // Commands 30060 and 30062 on the context object when it is a board; false otherwise.
    static bool submitContextObject();
    static bool nextContextObject();
    static Decoration* fromRecord(const DecorationRecord& record);
    static void freeSharedResources();
    static HoverTip tip;

    // ---- The download (on its worker)
    bool prepare() override;
    void onDownloaded(FileArray* result) override;

    // The number sent with the next request (the worker's after construction).
    std::atomic<int> nextId;
    // The request number of the picture on the panel; -1 for the built-in one.
    int shownId;
    DWORD nextSwitch;
    float blend;
    float shownAspect[2];
    float newAspect[2];

private:
    static int count;
    // Handed from the worker: the body, its number and proportions, then the flag.
    std::vector<uint8_t> pending;
    int pendingId;
    int requestId;
    std::atomic<int> pictureReady;
    StructTexture builtIn;
    StructTexture picture;
};
