// The FTP upload client: login, type, passive mode, store, quit.
#include "platform/FTPClient.h"

#include "core/CrashTrace.h"
#include "core/DebugLog.h"
#include "core/FileArray.h"

#include <string.h>
#include <wchar.h>

// Uploads files over FTP through two sockets: the object itself is the control connection, and
// dataSocket carries the bytes of one file at a time. login comes first; each transfer then needs
// its own enterPassiveMode, which leaves the endpoint in passiveAddress for storeOne to connect
// to. Steps are judged by the reply's three-digit code, so an empty line, as from a lost
// connection, matches none and counts as a refusal. User, password and file name are checked for
// line breaks before sending, since one would start a second command.
TRACE_FILE(L"platform/FTPClient.cpp");

namespace Network
{
    namespace
    {
        // A shorter line stops at its terminating zero, which matches no code character, so
        // nothing past its end is read.
        bool beginsWith(const String& line, const char* code)
        {
            const wchar_t* text = line.getText();
            for (int32_t i = 0; code[i]; ++i) {
                if (text[i] != wchar_t(code[i]))
                    return false;
            }
            return true;
        }

        bool isDigit(wchar_t c)
        {
            return c >= L'0' && c <= L'9';
        }

        // The transfer has started: 150, or 125 when the data connection was open already.
        bool isTransferStart(const String& line)
        {
            return beginsWith(line, "150") || beginsWith(line, "125");
        }
    }

    FTPClient::FTPClient(const String& host, uint16_t port)
        : host(host), port(port), passiveAddress(), loggedIn(0)
    {
    }

    FTPClient::~FTPClient()
    {
        dataSocket.close();
    }

    String FTPClient::readReply()
    {
        String first = readLine();
        const wchar_t* text = first.getText();
        if (first.getLength() < 4 || !isDigit(text[0]) || !isDigit(text[1]) || !isDigit(text[2]) ||
            text[3] != L'-')
            return first;
        // A multi-line reply ends with the line that carries the same code and a space.
        for (int32_t i = 0; i < replyLineLimit; ++i) {
            String line = readLine();
            const wchar_t* units = line.getText();
            if (line.isEmpty() || stringsEqual(line, String(abortedLine)))
                return line;
            // After "230-Hello", a line "230-more" is passed over and "230 Done" ends the reply; a
            // bare "230" before a line end does too.
            if (line.getLength() >= 3 && wcsncmp(units, text, 3) == 0 &&
                (units[3] == L' ' || units[3] == L'\r' || units[3] == L'\n'))
                return line;
        }
        DebugLog::write(L"FTP: a reply passed %i lines\r\n", replyLineLimit);
        return String();
    }

    bool FTPClient::command(const wchar_t* text, const char* code)
    {
        if (!sendText(String(text), false))
            return false;
        return beginsWith(readReply(), code);
    }

    String FTPClient::commandWith(const wchar_t* prefix, const String& argument)
    {
        String line(prefix);
        line.append(argument).addText(L"\r\n");
        if (!sendText(line, false))
            return String();
        return readReply();
    }

    bool FTPClient::login(const String& user, const String& password)
    {
        TRACE_HERE();
        if (loggedIn)
            return false;
        // Never put into the log or the trace: these are the account's secrets.
        if (!isSafeArgument(user) || !isSafeArgument(password)) {
            DebugLog::write(L"FTP: refused a login with a line break in its user or password\r\n");
            return false;
        }
        connectByName(host, port);
        if (!isConnected())
            return false;
        // The greeting must be read off first, else its 220 would be taken as the answer to USER.
        readReply();
        String reply = commandWith(L"USER ", user);
        if (beginsWith(reply, "331"))
            reply = commandWith(L"PASS ", password);
        // 230 may answer USER directly, in which case no password is sent.
        if (beginsWith(reply, "230")) {
            loggedIn = 1;
            return true;
        }
        close();
        return false;
    }

    bool FTPClient::setBinaryMode()
    {
        return command(L"TYPE I\r\n", "200");
    }

    bool FTPClient::parsePassiveReply(const String& line, Address& address)
    {
        const wchar_t* text = line.getText();
        const wchar_t* open = wcschr(text, L'(');
        const wchar_t* close = wcschr(text, L')');
        // Without '(' the numbers start at the first digit after the reply code.
        const wchar_t* at = open ? open + 1 : text + (line.getLength() > 3 ? 3 : 0);
        while (!open && *at && !isDigit(*at))
            ++at;
        if (!close || at > close)
            return false;
        int32_t values[6];
        int32_t count = 0;
        // Each round takes one number and the comma or ')' after it. After a trailing comma at
        // equals close, so the round finds no digit and fails.
        while (at <= close) {
            while (at < close && *at == L' ')
                ++at;
            int32_t value = 0;
            int32_t digits = 0;
            // Four digits at most keep value under 10000, so it cannot overflow; a fifth digit is
            // then no comma and is refused.
            while (at < close && isDigit(*at) && digits < 4) {
                value = value * 10 + (*at - L'0');
                ++at;
                ++digits;
            }
            while (at < close && *at == L' ')
                ++at;
            // The count test comes before the store, so a seventh number never reaches values.
            if (digits == 0 || value > 255 || count == 6 || (at < close && *at != L','))
                return false;
            values[count++] = value;
            ++at;
        }
        if (count != 6)
            return false;
        for (int32_t i = 0; i < 4; ++i)
            address.bytes[i] = uint8_t(values[i]);
        // With 19 and 137 as the last two numbers, the port is 19 * 256 + 137 = 5001.
        address.port = uint16_t(values[4] * 256 + values[5]);
        return true;
    }

    bool FTPClient::enterPassiveMode()
    {
        TRACE_HERE();
        if (!sendText(String(L"PASV\r\n"), false))
            return false;
        String reply = readReply();
        Address announced;
        if (!beginsWith(reply, "227") || !parsePassiveReply(reply, announced))
            return false;
        // Only the port is taken: the data goes to the server this connection reached.
        Address peer;
        if (!getPeerAddress(peer))
            return false;
        memcpy(passiveAddress.bytes, peer.bytes, 4);
        passiveAddress.port = announced.port;
        return true;
    }

    // The 64-bit result lets storeFiles add up many sizes without overflow; a negative size counts
    // as 0.
    int64_t FTPClient::sizeOf(FileInterface* file)
    {
        if (!file)
            return 0;
        int32_t size = file->size();
        return size > 0 ? size : 0;
    }

    void FTPClient::setDataProgress(float value)
    {
        dataSocket.setProgress(value);
    }

    bool FTPClient::storeOne(FileInterface* file, const String& remoteName, float weight)
    {
        TRACE_HERE();
        if (remoteName.isEmpty() || !isSafeArgument(remoteName)) {
            DebugLog::write(L"FTP: refused a file name with a line break\r\n");
            return false;
        }
        String line(L"STOR ");
        line.append(remoteName).addText(L"\r\n");
        if (!sendText(line, false))
            return false;
        // Connects before reading the reply, as a server may hold back its 150 until the data
        // connection is there; waiting first could stall both sides.
        dataSocket.connectByAddress(passiveAddress);
        if (!dataSocket.isConnected())
            return false;
        if (!isTransferStart(readReply())) {
            dataSocket.close();
            return false;
        }
        // The source may have been read before; without this only its rest would go out.
        file->seek(0, SeekStart);
        dataSocket.setProgressWeight(weight);
        bool sent = dataSocket.sendFile(file);
        // Closing the data connection ends the file on the server.
        dataSocket.close();
        // Read even when sending failed, or the next command would get this file's late reply.
        String reply = readReply();
        if (!sent || !beginsWith(reply, "226")) {
            DebugLog::write(L"FTP: the server did not confirm a stored file\r\n");
            return false;
        }
        return true;
    }

    // Copies the whole source into memory first, so a read error shows before STOR is sent. It
    // does not set the type or enter passive mode; the caller does both before.
    bool FTPClient::store(FileInterface* file, const String& remoteName)
    {
        TRACE_HERE();
        if (!file || !file->isOpen())
            return false;
        FileArray memory(65536);
        if (!memory.assignFromFile(*file))
            return false;
        return storeOne(&memory, remoteName, 1.0f);
    }

    // Clearing loggedIn lets login be used again, which refuses while it is set.
    void FTPClient::quit()
    {
        sendText(String(L"QUIT\r\n"), false);
        close();
        loggedIn = 0;
    }
}
