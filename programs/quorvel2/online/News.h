// The news client: once an hour it asks the maker's web server for the newest news
// identifier and fetches an item not shown yet (an information popup, or a page in the
// browser window); once, some minutes after start, it asks for the newest program version
// and shows a notice with a link when another one is offered. Every request is signed.
#pragma once

#include "core/String.h"
#include "platform/HTTPDownload.h"

#include <windows.h>

#include <atomic>
#include <stdint.h>

class News : public Network::HTTPDownload
{
public:
    enum Request : int32_t { none = 0, newsId = 1, newestVersion = 2, newsItem = 3 };

    // Service settings of the first delays (milliseconds after construction).
    static const wchar_t newsDelayKey[];
    static const wchar_t versionDelayKey[];
    static const uint32_t defaultNewsDelay = 600000;
    static const uint32_t defaultVersionDelay = 300000;
    static const uint32_t newsPeriod = 3600000;
    // The image value taken only at exactly this length (an 80 x 80 picture in Base64).
    static const int imageLength = 25600;
    // A news identifier: 1 to 64 letters, digits, '_' or '-'.
    static const int idMaxLength = 64;
    // Text 0 of an item shown in the browser window.
    static const wchar_t openWebPage[];

    // The millisecond clock (timeGetTime); tests replace it.
    static DWORD(WINAPI* clock)();

    // The timers count from now; the first step reads the service settings (the web host,
    // "HttpPort" and the two first delays).
    News();
    // The worker is stopped and joined first.
    ~News() override;

    // Per-frame step (main thread): acts on a ready reply, else starts what the timers ask.
    void update();

    // Set the kind, clear the ready flag and start the job (nothing while one runs).
    // requestNews does nothing without a news identifier.
    void requestNewsId();
    void requestVersion();
    void requestNews();

    // A token a news identifier may be.
    static bool isNewsId(const String& text);
    // The four values of an item reply; false, all four untouched, when a key or the line
    // break after its value is missing. The image is kept only at imageLength characters.
    static bool parseItem(const String& reply, String& text0, String& text1, String& link, String& image);
    // The notice text for the program's and the offered version.
    static String noticeText(const String& ownVersion, const String& offered);

    // Worker: the signed path of the current kind ("/ip.php" through this job's client).
    bool prepare() override;
    // Worker: the reply by kind; null sets nothing.
    void onDownloaded(FileArray* reply) override;

    bool isReplyReady() const { return ready.load() != 0; }

private:
    void readSettings();
    void startRequest(Request kind);
    void onReply();
    void clearTexts();
    static uint32_t delaySetting(const wchar_t* key, uint32_t fallback);

    Request request;
    uint32_t created;
    uint32_t nextNewsCheck;
    uint32_t versionCheck;
    bool settingsRead;
    bool versionChecked;
    String newsIdText;
    String newestVersionText;
    String text0;
    String text1;
    String link;
    String image;
    // The path the worker signs for the item (the identifier, encoded).
    String itemRequest;
    std::atomic<int> ready;
};

extern News* news;
