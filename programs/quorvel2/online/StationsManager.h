// The web-radio station list: read from its cache "RadioStations.dat", compared with the
// count on the maker's web server, downloaded on the user's yes and cached again. One object
// of the program; the radio kind starts it, the main loop steps it every frame.
#pragma once

#include "core/FileArray.h"
#include "core/SCList.h"
#include "core/String.h"
#include "platform/HTTPDownload.h"

#include <atomic>
#include <stdint.h>

class StationsManager : public Network::HTTPDownload
{
public:
    enum Request { idle = 0, countQuery = 1, listDownload = 2 };

    // A two-letter country code, shown through the language text of that key.
    class Country
    {
    public:
        Country() { clear(); }
        explicit Country(const String& text) { set(text); }
        // The text's first two characters (a shorter text leaves zeros).
        void set(const String& text);
        void clear();
        bool operator==(const Country& other) const { return code[0] == other.code[0] && code[1] == other.code[1]; }
        bool operator!=(const Country& other) const { return !(*this == other); }
        // The language's text of the code; the code itself when the pack lacks it.
        String getName() const;
        const wchar_t* getCode() const { return code; }

        wchar_t code[3];
    };

    class Station
    {
    public:
        Station() {}
        Station(const String& countryText, const String& stationName, const String& address);
        // One cache record: tags 1 country, 2 name, 3 address (ANSI texts), 0 its end.
        // False when a read failed (what was read stays).
        bool read(FileInterface& file);
        bool write(FileInterface& file) const;

        Country country;
        String name;
        String url;
    };

    // The "Data" folder of the program's data folder (or of dataRoot, ending in a backslash)
    // is made; the job is bound to the web host's port.
    explicit StationsManager(const String& dataRoot = String());
    // Stops the download (closed socket, joined worker) before the lists go.
    ~StationsManager() override;

    // The radio kind's start: the cache read into an empty list, then the count asked. A
    // list download that runs is left to finish.
    void start();
    // Per frame; acts once every 128 frames.
    void update();
    // On the worker: the count reply or the list reply (null when the request failed).
    void onDownloaded(FileArray* reply) override;

    const SCList<Station>& getStations() const { return stations; }
    int32_t getRequest() const { return request; }
    int32_t getServerCount() const { return serverCount.load(); }
    const String& getCachePath() const { return cachePath; }

    bool readCache();
    // Through a temporary file that replaces the cache only after a whole write.
    bool writeCache();

    // The count between "CNT::" and "$$"; false when a marker is missing.
    static bool parseCount(const String& text, int32_t& count);
    // The records of a list reply appended to list in their order.
    static void parseList(const String& text, SCList<Station>& list);
    // The cache's bytes of a list.
    static bool writeStations(const SCList<Station>& list, FileInterface& file);
    // The stations of cache bytes appended to list; stops at the first failed read.
    static void readStations(FileInterface& file, SCList<Station>& list);

    static const wchar_t cacheFileName[];

private:
    void startRequest(int32_t kind, const wchar_t* path);

    int32_t request;
    String dataFolder;
    String cachePath;
    SCList<Station> stations;
    SCList<Station> incoming;
    std::atomic<int32_t> serverCount;
};

extern StationsManager* stationsManager;
