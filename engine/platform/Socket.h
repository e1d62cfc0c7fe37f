// Blocking IPv4 TCP connections over Winsock 2, the base of the HTTP, FTP and POP3 clients:
// connect by name or address, send bytes, text or a file in blocks with a progress value,
// read reply lines. The owner's thread may read the progress and call abort while a worker
// transfers; everything else belongs to the one thread that uses the socket.
#pragma once

#include "core/String.h"

#include <atomic>
#include <mutex>
#include <stdint.h>

class FileInterface;

namespace Network
{
    // A TCP endpoint: four address bytes in network order (a.b.c.d), then the port in host
    // order.
    struct Address
    {
        uint8_t bytes[4];
        uint16_t port;
    };

    // The body of an HTTP reply: bytes from malloc, owned by whoever receives them.
    struct ReplyBuffer
    {
        uint8_t* bytes;
        int32_t count;
        // Most body bytes taken; a longer reply fails. 0: no limit of its own.
        int32_t limit;
    };

    // Most units of a text put into a command line (a path, a name, a user, a password).
    const int32_t argumentLimit = 4096;
    // True when text can go into a command line: at most argumentLimit units and none of
    // them a carriage return, a line feed or a zero (which would end the command early and
    // let the rest pass as a command of its own).
    bool isSafeArgument(const String& text);

    class Socket
    {
    public:
        // Bytes per send call.
        static const int32_t blockSize = 1472;
        // Send calls tried for one block before the transfer stops.
        static const int32_t sendTries = 8;
        // Most bytes of one reply line, its line feed included.
        static const int32_t lineLimit = 8192;
        // Built-in read and write time-outs in milliseconds (service settings
        // "SocketReadTimeout" and "SocketWriteTimeout"; 0 waits without limit).
        static const int32_t defaultTimeout = 60000;
        // Built-in time in milliseconds from the connect within which every read of the
        // connection must be done, however the peer paces its bytes (service setting
        // "SocketExchangeDeadline"; 0 sets no deadline).
        static const int32_t defaultExchangeDeadline = 600000;
        // The line readLine gives once the socket was aborted.
        static const wchar_t abortedLine[];

        // Starts Winsock for this socket and creates the OS socket; progress 0, weight 0,
        // not connected.
        Socket();
        // Shuts the connection down and closes it; Winsock is cleaned up with the last socket.
        virtual ~Socket();
        Socket(const Socket&) = delete;
        Socket& operator=(const Socket&) = delete;

        // Creates the OS socket when there is none, with the read and write time-outs of the
        // service settings. True when a new one was made.
        bool createSocket();
        // Connects to the first address of host (looked up in the ANSI code page). Success
        // sets the connected flag. An abort before or during the connect makes it fail, and
        // the abort flag stays set until close; a failed connect closes the OS socket (the
        // next connect makes a new one) and changes no flag. The connected flag.
        bool connectByName(const String& host, uint16_t port);
        // connectByName without the look-up.
        bool connectByAddress(const Address& address);
        // Shuts the connection down both ways and closes the OS socket; the flags stay.
        virtual void disconnect();
        // disconnect, then clears the connected and abort flags.
        void close();

        // The share of the current transfer that is done, 0..1.
        virtual float getProgress();
        void setProgress(float value);
        // Progress 0, before a list of transfers that each add their share.
        void resetProgress() { setProgress(0.0f); }
        // The share of the progress that the next transfer covers.
        void setProgressWeight(float weight);
        bool isConnected() const { return connected != 0; }
        // Ends connects, send loops and reads: sets the abort flag, which every wait for the
        // peer looks at within a few tens of milliseconds, and shuts the connection down.
        // Callable from any thread.
        void abort();
        bool isAborted() const { return aborted.load() != 0; }

        // Sends length bytes in blocks while not aborted; progress moves from its value at
        // the start by the weight. True when every byte went out (a block waits for room up
        // to the write time-out, and gets up to sendTries calls while Winsock reports a
        // passing shortage).
        bool send(const void* bytes, int32_t length);
        // Sends text converted to UTF-8 (utf8 set) or the ANSI code page, without a zero.
        bool sendText(const String& text, bool utf8);
        // Sends the rest of file from its position, as send. False for a null file.
        bool sendFile(FileInterface* file);
        // One line read byte by byte up to and with its line feed, from the ANSI code page.
        // abortedLine when the socket was aborted before; an empty line when the peer closed,
        // the read failed or timed out, or the line passed lineLimit bytes. An over-long line
        // also shuts the connection down, so that its rest is never taken as a reply.
        String readLine();
        // Reads an HTTP reply (HTTPResponse.cpp): the body's byte count with the body in
        // reply; -1 for a redirect (302) with its target in location; 0 and no body for a
        // failure (no reply, a status other than 2xx, a broken or cut-short body, abort).
        int32_t readHttpResponse(String& location, ReplyBuffer& reply);
        // The address of the connected peer. False when there is none.
        bool getPeerAddress(Address& address);

    private:
        // Sends one block whole; false when it could not.
        bool sendBlock(const uint8_t* bytes, int32_t length);
        // One recv into buffer: the byte count, 0 when the peer closed, -1 on failure, abort,
        // the read time-out or once the exchange deadline has passed (the wait is cut to what
        // is left of it).
        int32_t receive(void* buffer, int32_t count);
        // Waits in short slices until the socket can be read (forRead) or written to, or a
        // connect failed: 1 ready, 0 after milliseconds (0: no limit), -1 on abort or failure.
        int waitUntilReady(bool forRead, int32_t milliseconds);
        bool connectTo(uint32_t addressInNetworkOrder, uint16_t port);
        // Limits progress to 1.
        void setLimitedProgress(float value);

        // Guards changes of the handle against abort from another thread.
        std::mutex handleLock;
        uintptr_t handle;
        std::atomic<float> progress;
        float progressWeight;
        std::atomic<int> aborted;
        int connected;
        int winsockStarted;
        // The read and write time-outs of the settings, the exchange's deadline (a
        // GetTickCount value) and whether there is one.
        int32_t readTimeout;
        int32_t writeTimeout;
        uint32_t exchangeDeadline;
        int hasDeadline;
    };

    // A socket that connects during construction (test isConnected).
    class SocketClient : public Socket
    {
    public:
        SocketClient(const String& host, uint16_t port);
        // Not connected; for clients and data connections that connect later.
        SocketClient() = default;
    };
}
