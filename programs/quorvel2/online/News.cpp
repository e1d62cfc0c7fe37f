// The news client and the new-version notice.
#include "online/News.h"
#include "online/StationsManager.h"

#include "base/GlobalSettings.h"
#include "base/LanguageManager.h"
#include "base/ProgramHost.h"
#include "online/NewsHost.h"

#include "core/CrashTrace.h"
#include "core/FileArray.h"
#include "platform/ServiceSettings.h"
#include "platform/WebAddress.h"

// Polls a web server for news and for another program version, one request at a time, and shows
// the results through NewsHost. The per-frame update either acts on a finished reply or starts the
// request that is due. On the worker, prepare sets the path and onDownloaded turns the reply into
// text members and sets ready; a later update hands them to onReply. The request kind and the
// texts are shared by both threads without a lock, so update looks at them only once isRunning is
// false. A changed news identifier leads straight on to the request for its item.
TRACE_FILE(L"online/News.cpp");

News* news = nullptr;
StationsManager* stationsManager = nullptr;

const wchar_t News::newsDelayKey[] = L"NewsFirstDelay";
const wchar_t News::versionDelayKey[] = L"VersionCheckFirstDelay";
const wchar_t News::openWebPage[] = L"_OPEN_WEBPAGE_";

DWORD(WINAPI* News::clock)() = timeGetTime;

namespace {

uint16_t httpPort()
{
    const int32_t port = ServiceSettings::getInt(L"HttpPort", Network::HTTPClient::defaultPort);
    // The range is tested before the cast because a cast alone would wrap: 65616 would become port
    // 80.
    return port > 0 && port <= 0xFFFF ? uint16_t(port) : Network::HTTPClient::defaultPort;
}

bool isPast(uint32_t now, uint32_t deadline)
{
    // The signed difference keeps this right when the 32-bit clock wraps: now 5 and deadline
    // 0xFFFFFFF0 give 21, so the deadline is past. Both times must lie less than 2^31 ms (about 24
    // days) apart.
    return int32_t(now - deadline) >= 0;
}

// The value after key, found from start, up to the next line feed; false when the key or
// the line feed is missing. start moves to that line feed.
bool valueAfter(const String& reply, const wchar_t* key, int& start, String& value)
{
    const int at = reply.findCStr(key, start);
    if (at < 0)
        return false;
    // For "TEXT0=abc\n" found at 0, from is 6 and end is 9, so value gets the three characters
    // "abc". An empty value is accepted.
    const int from = at + int(wcslen(key));
    const int end = reply.findCStr(L"\n", from);
    if (end < 0)
        return false;
    value.assignCounted(end - from, reply.getText() + from);
    start = end;
    return true;
}

} // namespace

News::News()
    : Network::HTTPDownload(ProgramHost::webHost(), httpPort()), request(none), created(clock()), nextNewsCheck(0),
      versionCheck(0), settingsRead(false), versionChecked(false), ready(0)
{
}

void News::readSettings()
{
    // The service settings are read after the static initialisers made this object.
    settingsRead = true;
    setHost(ProgramHost::webHost());
    port = httpPort();
    // Both delays count from construction, not from this call, so a late first update does not
    // lengthen them.
    nextNewsCheck = created + delaySetting(newsDelayKey, defaultNewsDelay);
    versionCheck = created + delaySetting(versionDelayKey, defaultVersionDelay);
}

News::~News()
{
    stop();
}

uint32_t News::delaySetting(const wchar_t* key, uint32_t fallback)
{
    const int32_t value = ServiceSettings::getInt(key, int32_t(fallback));
    // Zero is a valid delay and makes the check due at once; a negative setting gives the
    // fallback.
    return value >= 0 ? uint32_t(value) : fallback;
}

bool News::isNewsId(const String& text)
{
    const int length = text.getLength();
    if (length < 1 || length > idMaxLength)
        return false;
    for (int i = 0; i < length; ++i) {
        const wchar_t c = text.getText()[i];
        const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
        if (!letter && !(c >= L'0' && c <= L'9') && c != L'_' && c != L'-')
            return false;
    }
    return true;
}

bool News::parseItem(const String& reply, String& text0Out, String& text1Out, String& linkOut, String& imageOut)
{
    // Collected locally first, so a reply that breaks off at the third key changes none of the
    // outputs. As start only moves forward, the keys must come in the order of the table.
    String values[4];
    int start = 0;
    static const wchar_t* const keys[4] = {L"TEXT0=", L"TEXT1=", L"URL=", L"IMAGE="};
    for (int i = 0; i < 4; ++i)
        if (!valueAfter(reply, keys[i], start, values[i]))
            return false;
    text0Out = values[0];
    text1Out = values[1];
    linkOut = values[2];
    // An image of another length does not fail the item; it goes on with an empty picture.
    imageOut = values[3].getLength() == imageLength ? values[3] : String();
    return true;
}

String News::noticeText(const String& ownVersion, const String& offered)
{
    // Texts from the language pack and the server are arguments, never the format.
    return String().format(L"%s,\n\n%s.\n\n%s: %s\n%s: %s\n\n\t\t%s", LanguageManager::getText(L"DearUser").getText(),
                           LanguageManager::getText(L"NewUpdateAvail").getText(),
                           LanguageManager::getText(L"YourVersion").getText(), ownVersion.getText(),
                           LanguageManager::getText(L"NewVersion").getText(), offered.getText(),
                           LanguageManager::getText(L"ClickHere").getText());
}

void News::startRequest(Request kind)
{
    // The worker reads request in prepare and again in onDownloaded. Changing it during a job
    // would have the reply handled as the wrong kind.
    if (isRunning())
        return;
    request = kind;
    ready.store(0);
    start();
}

void News::requestNewsId()
{
    startRequest(newsId);
}

void News::requestVersion()
{
    startRequest(newestVersion);
}

void News::requestNews()
{
    // startRequest tests isRunning too, but by then the identifier would have been used up and the
    // item lost.
    if (newsIdText.isEmpty() || isRunning())
        return;
    // The worker gets its own encoded copy; newsIdText is emptied so that a second call does
    // nothing.
    itemRequest = newsIdText.urlEscape();
    newsIdText = String();
    startRequest(newsItem);
}

bool News::prepare()
{
    TRACE_HERE();
    if (!ProgramHost::instance)
        return false;
    // The signed paths are made here, on the worker: "/ip.php" may take long.
    switch (request) {
    case newsId: setPath(ProgramHost::instance->newsIdRequestPath(this)); return true;
    case newestVersion: setPath(ProgramHost::instance->versionRequestAddress(this)); return true;
    case newsItem:
        setPath(ProgramHost::instance->newsRequestPath(itemRequest, int(GetUserDefaultLangID()), this));
        return true;
    default: return false;
    }
}

void News::onDownloaded(FileArray* reply)
{
    TRACE_HERE();
    if (!reply)
        return;
    String text;
    reply->seek(0, SEEK_SET);
    if (!text.loadFromFileArray(*reply))
        return;
    switch (request) {
    case newsId:
        // Anything but a short token is a failed reply: it would reach a request line.
        if (!isNewsId(text))
            return;
        newsIdText = text;
        break;
    case newestVersion: newestVersionText = text; break;
    case newsItem:
        if (!parseItem(text, text0, text1, link, image))
            return;
        break;
    default: return;
    }
    // Set last, when the texts are complete. The early returns above leave it 0, so a failed reply
    // is dropped and the next request comes from the timers.
    ready.store(1);
}

void News::clearTexts()
{
    newsIdText = String();
    newestVersionText = String();
    text0 = String();
    text1 = String();
    link = String();
    image = String();
}

void News::onReply()
{
    // The texts are taken and emptied before anything starts the worker again.
    const String id = newsIdText;
    const String offered = newestVersionText;
    const String title = text0;
    const String text = text1;
    const String address = link;
    const String picture = image;
    clearTexts();
    // Cleared before the switch, since requestNews below may start a job that sets it again.
    ready.store(0);
    NewsHost* host = NewsHost::instance;
    switch (request) {
    case newsId:
        // The identifier is saved before its item is fetched, so the same identifier in the next
        // reply starts nothing, even if the item's download failed.
        if (globalSettings && wcscmp(id.getText(), globalSettings->lastNewsId.getText()) != 0) {
            globalSettings->lastNewsId = id;
            globalSettings->save();
            // clearTexts has emptied this member, and requestNews takes the identifier from it.
            newsIdText = id;
            requestNews();
        }
        break;
    case newestVersion: {
        // The versions are compared as text for difference only, not for which is higher. An offer
        // longer than four characters shows nothing.
        const String own = ProgramHost::instance ? ProgramHost::instance->getVersion() : String();
        if (host && offered.getLength() <= 4 && wcscmp(offered.getText(), own.getText()) != 0)
            host->showPopup(noticeText(own, offered), String(), host->webPage(L"/menu-free.php"), String());
        break;
    }
    case newsItem: {
        // Links from the server open only as web addresses.
        const bool webLink = WinShell::canOpenWebAddress(address.getText());
        if (!host)
            break;
        // With this marker as title, the item's text is not shown but read as the browser window's
        // mode number.
        if (wcscmp(title.getText(), openWebPage) == 0) {
            if (webLink)
                host->openBrowser(address, text.toInt());
        } else {
            host->showPopup(title, text, webLink ? address : String(), picture);
        }
        break;
    }
    default: break;
    }
}

void News::update()
{
    // Done at the first step, before the timers are looked at: until then both deadlines are 0.
    if (!settingsRead)
        readSettings();
    if (isRunning())
        return;
    if (ready.load()) {
        // What shows as a popup waits until no popup is open: an open one would only take
        // the new texts without showing them.
        const bool popup = (request == newsItem && wcscmp(text0.getText(), openWebPage) != 0) ||
                           request == newestVersion;
        // ready stays set, so the reply is tried again each frame; no timer is looked at until it
        // has been shown.
        if (popup && NewsHost::instance && NewsHost::instance->isPopupOpen())
            return;
        onReply();
        return;
    }
    const uint32_t now = clock();
    if (isPast(now, nextNewsCheck)) {
        // Counted from now, not from the old deadline, so a long pause is followed by one request
        // and not by a burst of overdue ones.
        nextNewsCheck = now + newsPeriod;
        requestNewsId();
        // Without this return, a version check due in the same frame would be marked as done while
        // startRequest ignored it.
        return;
    }
    // With news switched off the check is not marked as done, so it can still run once the setting
    // is turned on.
    if (!versionChecked && globalSettings && globalSettings->news && isPast(now, versionCheck)) {
        versionChecked = true;
        requestVersion();
    }
}
