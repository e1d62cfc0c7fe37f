// Minimal FTP upload client: one control connection, binary type, passive mode, STOR, QUIT.
// Replies are read to their last line ("ddd "), a store succeeds only on the final 226,
// and the data connection goes to the control connection's peer (the passive-mode reply
// gives only the port).
#pragma once

#include "platform/Socket.h"

class FileInterface;

namespace Network
{
    class FTPClient : public SocketClient
    {
    public:
        // One file of a list store. Derived entry types override onSent.
        class File
        {
        public:
            File() : file(nullptr) {}
            virtual ~File() {}
            // Called after the server confirmed the file (226).
            virtual void onSent() {}

            // Remote file name, used in STOR.
            String name;
            // The source; entries without one are skipped.
            FileInterface* file;
        };

        // Most lines read for one multi-line reply.
        static const int32_t replyLineLimit = 1000;

        // Sockets created, nothing connected, not logged in.
        FTPClient(const String& host, uint16_t port);
        ~FTPClient() override;

        // Connects, reads the greeting, sends USER and (after 331) PASS. True when logged in
        // (230). False, with nothing sent, when already logged in or user or password holds
        // a line break or zero; false after a refused step, with the connection closed.
        bool login(const String& user, const String& password);
        // "TYPE I" answered with 200.
        bool setBinaryMode();
        // "PASV" answered with 227 and a port; the data connection will go to that port of
        // the control connection's peer.
        bool enterPassiveMode();
        // Sends file whole (from its start) as remoteName through the passive data
        // connection. True when the server confirmed it with 226. False for a null or closed
        // file, a name with a line break or zero, no data connection, a refused STOR, a
        // transfer that broke off, any final reply but 226.
        bool store(FileInterface* file, const String& remoteName);
        // Stores each entry with a file, in order, with type and passive mode before each;
        // the data socket's progress climbs from 0 to 1 over all files by their sizes.
        // onSent follows each confirmed file. True when every file was confirmed; false for
        // no list or count, and at the first file that failed (later files are not sent).
        template<class Entry>
        bool storeFiles(Entry* list, int32_t count);
        // Sends QUIT and closes the control connection without reading a reply; logged out.
        void quit();

        // Reads the six numbers of a passive-mode reply inside its parentheses (without '(',
        // from the first digit after the reply code): four address bytes and the port
        // (fifth x 256 + sixth). False without ')', with other than six numbers, or a number
        // above 255.
        static bool parsePassiveReply(const String& line, Address& address);

    protected:
        // One reply: its first line, or for a multi-line reply ("ddd-") the line that ends
        // it ("ddd "). An empty line when the connection failed; Socket::abortedLine after
        // abort.
        String readReply();
        // Sends the command and reads the reply; false when it does not begin with code.
        bool command(const wchar_t* text, const char* code);
        // Sends prefix, the argument and CR LF, and reads the reply; the caller has checked
        // the argument.
        String commandWith(const wchar_t* prefix, const String& argument);
        // STOR of one file through a new data connection, progress weighted by weight; true
        // on 226.
        bool storeOne(FileInterface* file, const String& remoteName, float weight);
        // The size of file; 0 for none.
        static int64_t sizeOf(FileInterface* file);
        void setDataProgress(float value);

        String host;
        uint16_t port;
        // The data endpoint: the control peer's address with the port of the last PASV.
        Address passiveAddress;
        SocketClient dataSocket;
        int loggedIn;
    };

    template<class Entry>
    bool FTPClient::storeFiles(Entry* list, int32_t count)
    {
        if (!list || count <= 0)
            return false;
        int64_t total = 0;
        for (int32_t i = 0; i < count; ++i)
            total += sizeOf(list[i].file);
        setDataProgress(0.0f);
        for (int32_t i = 0; i < count; ++i) {
            Entry& entry = list[i];
            if (!entry.file)
                continue;
            if (!setBinaryMode() || !enterPassiveMode())
                return false;
            float weight = total > 0 ? float(double(sizeOf(entry.file)) / double(total)) : 0.0f;
            if (!storeOne(entry.file, entry.name, weight))
                return false;
            entry.onSent();
        }
        setDataProgress(1.0f);
        return true;
    }
}
