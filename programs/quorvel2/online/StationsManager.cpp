// The web-radio station list, its count check, its download and its cache.
#include "online/StationsManager.h"

#include "base/LanguageManager.h"
#include "base/Modal.h"
#include "base/ProgramHost.h"
#include "platform/ServiceSettings.h"
#include "base/TaggedRecord.h"
#include "core/FileSystem.h"
#include "core/Language.h"
#include "core/Timer.h"

#include <windows.h>

// Keeps a station list in memory and in a cache file, and replaces it from the server when the
// user agrees. start loads the cache and asks for the server's count, which the worker puts in
// serverCount. update compares it with the list's size, asks the user and starts the download,
// which the worker parses into incoming. When that job has ended, update copies incoming into
// stations and writes the cache. request holds the current step and decides how onDownloaded reads
// a reply; it changes only while no job runs.
const wchar_t StationsManager::cacheFileName[] = L"RadioStations.dat";

namespace {

// Exactly four characters without a closing zero, as writeStations writes four bytes.
const char cacheVersion[4] = {'v', '1', '.', '0'};

// Makes a new Station for each element, so the lists share none: update clears the source right
// after the copy.
void copyInto(const SCList<StationsManager::Station>& from, SCList<StationsManager::Station>& to)
{
    for (const SCList<StationsManager::Station>::Node* node = from.getHead(); node; node = node->next)
        to.append(new StationsManager::Station(*node->element));
}

} // namespace

// ---- Country

void StationsManager::Country::set(const String& text)
{
    // This also zeroes code[2], which the loop does not reach, so the code ends in a zero when it
    // is used as a language key.
    clear();
    for (int i = 0; i < 2 && i < text.getLength(); ++i)
        code[i] = *text.charAt(i);
}

void StationsManager::Country::clear()
{
    code[0] = code[1] = code[2] = 0;
}

String StationsManager::Country::getName() const
{
    const String name = LanguageManager::getText(code);
    // A missing key is recognised by a text that starts with missingText. An empty code returns
    // here as an empty name.
    if (!code[0] || name.find(Language::missingText(), 0) == 0)
        return String(code);
    return name;
}

// ---- Station

StationsManager::Station::Station(const String& countryText, const String& stationName, const String& address)
    : country(countryText), name(stationName), url(address)
{
}

bool StationsManager::Station::read(FileInterface& file)
{
    // Emptied first, so a reused station keeps nothing old and a field whose tag is absent stays
    // empty.
    country.clear();
    name = String();
    url = String();
    for (;;) {
        int32_t tag = 0;
        if (!TaggedRecord::readInt(file, tag))
            return false;
        switch (tag) {
        case 0:
            return true;
        case 1: {
            uint16_t letters[2] = {};
            if (!TaggedRecord::readUint16(file, letters[0]) || !TaggedRecord::readUint16(file, letters[1]))
                return false;
            country.code[0] = wchar_t(letters[0]);
            country.code[1] = wchar_t(letters[1]);
            break;
        }
        case 2:
            if (!name.readFrom(file, 0))
                return false;
            break;
        case 3:
            if (!url.readFrom(file, 0))
                return false;
            break;
        // Only the tag itself is passed over. A new tag that carries data needs its own case, or
        // its data would be read as tags.
        default:
            break;
        }
    }
}

bool StationsManager::Station::write(FileInterface& file) const
{
    // A station of country DE becomes 1, 'D', 'E', 2, name, 3, address, 0. The numbers must match
    // the cases in read, and the closing 0 is what ends its loop. The first failed write stops the
    // chain.
    return TaggedRecord::writeInt(file, 1) && TaggedRecord::writeUint16(file, uint16_t(country.code[0])) &&
           TaggedRecord::writeUint16(file, uint16_t(country.code[1])) && TaggedRecord::writeInt(file, 2) &&
           name.writeTo(file, 0) && TaggedRecord::writeInt(file, 3) && url.writeTo(file, 0) &&
           TaggedRecord::writeInt(file, 0);
}

// ---- The list

StationsManager::StationsManager(const String& dataRoot)
    : Network::HTTPDownload(ProgramHost::webHost(),
                            uint16_t(ServiceSettings::getInt(L"HttpPort", Network::HTTPClient::defaultPort))),
      request(idle), serverCount(-1)
{
    const String root = !dataRoot.isEmpty() || !ProgramHost::instance ? dataRoot
                                                                       : ProgramHost::instance->getAppDataFolder();
    // cachePath stays empty then, which readCache and writeCache take as having no cache; the list
    // still works in memory.
    if (root.isEmpty())
        return;
    dataFolder = root.concatText(L"Data\\");
    cachePath = dataFolder.concatText(cacheFileName);
    FileSystem::createFolder(dataFolder);
}

StationsManager::~StationsManager()
{
    stop();
}

void StationsManager::startRequest(int32_t kind, const wchar_t* path)
{
    // The program's one manager is made before the service settings are read: host and port
    // are taken at each request.
    setHost(ProgramHost::webHost());
    const int32_t setting = ServiceSettings::getInt(L"HttpPort", Network::HTTPClient::defaultPort);
    port = setting > 0 && setting <= 0xFFFF ? uint16_t(setting) : Network::HTTPClient::defaultPort;
    // Set before the job starts, since onDownloaded chooses its parser by it on the worker.
    request = kind;
    setPath(String(path));
    // The qualified name is needed: a plain start() would call this class's own start, which comes
    // back here.
    HTTPDownload::start();
}

void StationsManager::start()
{
    // The kind stays listDownload until update has taken the result, so a finished download that
    // is still waiting for update is not overwritten by a new count query either.
    if (!*stations.getCountRef())
        readCache();
    // A running list download finishes and its stations are kept.
    if (request == listDownload || isRunning())
        return;
    startRequest(countQuery, L"/RadioStations/getID.php");
}

void StationsManager::update()
{
    // Passes when the low seven bits of the frame counter are all set: frames 127, 255, 383 and so
    // on.
    if (request == idle || (Timer::frameCounter.load() & 127) != 127)
        return;
    if (request == countQuery) {
        const int32_t count = serverCount.load();
        // A negative count means no answer yet. Any difference leads to the question, a smaller
        // count included: 120 stations here and 118 there still ask. The job must have ended,
        // because a yes starts the next one.
        if (count < 0 || count == *stations.getCountRef() || isRunning())
            return;
        const int answer = Modal::messageBoxKeys(nullptr, L"NewRadioStationsAvailableCT",
                                                 L"NewRadioStationsAvailableHL", MB_YESNO | MB_ICONQUESTION);
        if (answer != IDYES) {
            // After a no, nothing more is asked until start is called again.
            request = idle;
            return;
        }
        serverCount = -1;
        // Must come before the request starts: from then on the worker appends to this list.
        incoming.clear(true);
        startRequest(listDownload, L"/RadioStations/getData.php");
        return;
    }
    if (isRunning())
        return;
    // Set after success and failure alike, so that start can query the count again.
    request = idle;
    // A download that failed or brought no station keeps the list and the cache.
    if (!*incoming.getCountRef())
        return;
    // The exchange happens here and not on the worker, so code on this thread that reads
    // getStations does not meet a half-filled list.
    stations.clear(true);
    copyInto(incoming, stations);
    incoming.clear(true);
    writeCache();
    Modal::messageBoxKeys(nullptr, L"RadioStationsUpdatedCT", L"RadioStationsUpdatedHL", MB_OK);
}

void StationsManager::onDownloaded(FileArray* reply)
{
    if (!reply)
        return;
    String text;
    reply->seek(0, SEEK_SET);
    if (!text.loadFromFileArray(*reply))
        return;
    if (request == countQuery) {
        int32_t count = 0;
        // A reply without its markers leaves serverCount as it was, and update goes on waiting.
        if (parseCount(text, count))
            serverCount = count;
    } else if (request == listDownload) {
        parseList(text, incoming);
    }
}

bool StationsManager::parseCount(const String& text, int32_t& count)
{
    // In "CNT::123$$" begin is 0 and end is 8; the marker is 5 long, so three characters from
    // position 5 give 123.
    const int begin = text.findCStr(L"CNT::", 0);
    const int end = begin < 0 ? -1 : text.findCStr(L"$$", begin + 5);
    if (begin < 0 || end < 0)
        return false;
    // The digits after the marker, as the whole text's integer reading takes them.
    String between = String(text).substring(end - (begin + 5), begin + 5, false);
    count = between.toInt();
    return true;
}

void StationsManager::parseList(const String& reply, SCList<Station>& list)
{
    // Positions into the reply stand for the text dropped before them.
    String text(reply);
    int position = text.findCStr(L"LST::", 0);
    if (position < 0)
        return;
    for (;;) {
        const int record = text.findCStr(L"||C$", position);
        if (record < 0)
            return;
        // The search goes on from just after "||C$", not from the end of the record, because the
        // "||" that closes an address may also begin the next "||C$". As position grows on each
        // pass, the loop ends.
        position = record + 4;
        const int n = text.findCStr(L"||N$", position);
        const int u = n < 0 ? -1 : text.findCStr(L"||U$", n + 4);
        const int e = u < 0 ? -1 : text.findCStr(L"||", u + 4);
        // In "LST::||C$DE||N$Abc||U$xyz||" position is 9, n 11, u 18 and e 25, which gives "DE",
        // "Abc" and "xyz". A record without one of the later markers adds nothing.
        if (n >= 0 && u >= 0 && e >= 0)
            list.append(new Station(text.substring(n - position, position, false),
                                    text.substring(u - (n + 4), n + 4, false),
                                    text.substring(e - (u + 4), u + 4, false)));
    }
}

bool StationsManager::writeStations(const SCList<Station>& list, FileInterface& file)
{
    // The count has to stand before tag 2, because the reader needs it when it reaches the
    // records.
    if (file.write(cacheVersion, 4) != 4 || !TaggedRecord::writeInt(file, 1) ||
        !TaggedRecord::writeInt(file, *list.getCountRef()) || !TaggedRecord::writeInt(file, 2))
        return false;
    for (const SCList<Station>::Node* node = list.getHead(); node; node = node->next)
        if (!node->element->write(file))
            return false;
    return TaggedRecord::writeInt(file, 0);
}

void StationsManager::readStations(FileInterface& file, SCList<Station>& list)
{
    char version[4];
    if (file.read(version, 4) != 4)
        return;
    int32_t count = 0;
    for (;;) {
        int32_t tag = 0;
        if (!TaggedRecord::readInt(file, tag) || tag == 0)
            return;
        // Without an earlier tag 1 the count is still 0, and tag 2 then reads no station.
        if (tag == 1) {
            if (!TaggedRecord::readInt(file, count))
                return;
        } else if (tag == 2) {
            // A hostile count ends with the bytes: each record needs at least its end tag.
            for (int32_t i = 0; i < count; ++i) {
                if (TaggedRecord::bytesLeft(file) < 4)
                    return;
                Station* station = new Station;
                if (!station->read(file)) {
                    // The station is not in the list yet, so it is deleted here; those appended
                    // before it stay.
                    delete station;
                    return;
                }
                list.append(station);
            }
        }
    }
}

bool StationsManager::readCache()
{
    // readStations appends, so reading into a filled list would double the stations.
    if (*stations.getCountRef() || cachePath.isEmpty())
        return false;
    FileInterface* file = FileSystem::open(cachePath, false, true, true);
    if (file->isOpen())
        readStations(*file, stations);
    file->close();
    // True as soon as one station was read, even if the file broke off after it.
    return *stations.getCountRef() != 0;
}

bool StationsManager::writeCache()
{
    if (cachePath.isEmpty())
        return false;
    // Built in memory first: if a station cannot be written, saveToFile is not reached and the old
    // cache stays.
    FileArray bytes(4096);
    return writeStations(stations, bytes) && bytes.saveToFile(cachePath);
}
