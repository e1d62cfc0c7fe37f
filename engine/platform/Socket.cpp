// Winsock sockets: connecting, sending in blocks with progress, reading lines.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/Socket.h"

#include "core/CrashTrace.h"
#include "core/DebugLog.h"
#include "core/FileInterface.h"
#include "core/StringConvert.h"
#include "platform/ServiceSettings.h"

#include <stdlib.h>
#include <string.h>

// Runs exchanges that look blocking to the caller over a non-blocking TCP socket. Connecting,
// sending and receiving wait in waitUntilReady, which looks at the abort flag at least every 50 ms
// or so, so that abort() from another thread can end them. The connect functions meet in
// connectTo, send and sendFile pass blocks to sendBlock, and readLine takes its bytes from
// receive. After an abort, close() must run before the object can connect again.
TRACE_FILE(L"platform/Socket.cpp");

namespace Network
{
    // readLine returns this text when the abort came before it started; an abort during its wait
    // gives the empty text, like a failed read.
    const wchar_t Socket::abortedLine[] = L"==>Error<==";

    static_assert(sizeof(uintptr_t) == sizeof(SOCKET), "a socket handle fits the handle field");

    namespace
    {
        // INVALID_SOCKET has all bits set, so a handle is compared with this value and not with
        // zero.
        const uintptr_t noHandle = uintptr_t(INVALID_SOCKET);

        // Longest single wait between two looks at the abort flag, in milliseconds.
        const int32_t waitSlice = 50;

        // Errors after which the same send call may go through.
        bool isPassingShortage(int error)
        {
            // WSAEWOULDBLOCK is not among these: sendBlock answers it with a wait instead of an
            // immediate new try.
            return error == WSAENOBUFS || error == WSAEINTR || error == WSAEINPROGRESS;
        }
    }

    // Refuses the units that would end a protocol line early and let the rest of the text pass as
    // a line of its own. A text of exactly argumentLimit units passes, and so does an empty one,
    // so a caller that needs a value tests for that itself, as connectByName does.
    bool isSafeArgument(const String& text)
    {
        int32_t length = text.getLength();
        if (length > argumentLimit)
            return false;
        const wchar_t* units = text.getText();
        if (text.isEmpty())
            return true;
        for (int32_t i = 0; i < length; ++i) {
            if (units[i] == 0 || units[i] == L'\r' || units[i] == L'\n')
                return false;
        }
        return true;
    }

    Socket::Socket()
        : handle(noHandle), progress(0.0f), progressWeight(0.0f), aborted(0), connected(0),
          winsockStarted(0), readTimeout(0), writeTimeout(0), exchangeDeadline(0), hasDeadline(0)
    {
        // Winsock counts its start-ups, so each socket starts and cleans up its own.
        WSADATA data;
        // The outcome is kept so that the destructor calls WSACleanup only for a start-up that
        // succeeded.
        winsockStarted = WSAStartup(MAKEWORD(2, 0), &data) == 0 ? 1 : 0;
        createSocket();
    }

    Socket::~Socket()
    {
        // The socket must go first, because the last WSACleanup of a process ends all use of
        // Winsock.
        disconnect();
        if (winsockStarted)
            WSACleanup();
    }

    bool Socket::createSocket()
    {
        TRACE_HERE();
        // A socket already in place is kept, and the call reports false.
        if (handle != noHandle)
            return false;
        SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
        if (s == INVALID_SOCKET)
            return false;
        // Non-blocking: every wait happens in select, in slices that look at the abort flag
        // (a shutdown from another thread does not wake a blocked call everywhere).
        u_long nonBlocking = 1;
        if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
            // A socket left in blocking mode could hang in connect, send or recv, out of reach of
            // the abort flag.
            closesocket(s);
            return false;
        }
        readTimeout = ServiceSettings::getInt(L"SocketReadTimeout", defaultTimeout);
        writeTimeout = ServiceSettings::getInt(L"SocketWriteTimeout", defaultTimeout);
        // Taken for the assignment because abort() may read the handle from another thread at this
        // moment.
        std::lock_guard<std::mutex> guard(handleLock);
        handle = uintptr_t(s);
        return true;
    }

    bool Socket::connectTo(uint32_t addressInNetworkOrder, uint16_t port)
    {
        // The constructor has normally made the socket; this replaces one that disconnect() closed
        // or that could not be created then.
        if (handle == noHandle)
            createSocket();
        if (handle == noHandle)
            return false;
        sockaddr_in target;
        memset(&target, 0, sizeof(target));
        target.sin_family = AF_INET;
        // Only the port is converted, since the address arrives in network order. Port 80 is
        // 0x0050 and is stored as the bytes 00 50.
        target.sin_port = htons(port);
        target.sin_addr.s_addr = addressInNetworkOrder;
        // An abort before or during the connect makes it fail; the flag stays until close.
        if (isAborted())
            return false;
        bool done = ::connect(SOCKET(handle), reinterpret_cast<sockaddr*>(&target), sizeof(target)) == 0;
        // A non-blocking connect normally reports WSAEWOULDBLOCK and goes on in the background;
        // the socket becomes writable once it is through. The limit 0 means no time-out here, so
        // the system's own connect time-out or an abort ends the wait.
        if (!done && WSAGetLastError() == WSAEWOULDBLOCK && waitUntilReady(false, 0) == 1) {
            int error = 0;
            int length = sizeof(error);
            // Readiness only says that the attempt is over; SO_ERROR says how it ended, with 0 for
            // success.
            done = getsockopt(SOCKET(handle), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                              &length) == 0 &&
                   error == 0;
        }
        // A connection that came through while abort() ran is given up as well.
        if (!done || isAborted()) {
            // A socket whose connect failed is not used again: the next connect makes a new one.
            disconnect();
            return false;
        }
        connected = 1;
        const int32_t deadline = ServiceSettings::getInt(L"SocketExchangeDeadline", defaultExchangeDeadline);
        hasDeadline = deadline > 0 ? 1 : 0;
        // The deadline is a tick count: 30000 ms set at tick 1000 gives 31000. It covers the whole
        // exchange from here on, and receive checks it. A setting of zero or less turns it off
        // through hasDeadline.
        exchangeDeadline = GetTickCount() + uint32_t(deadline > 0 ? deadline : 0);
        return true;
    }

    bool Socket::connectByName(const String& host, uint16_t port)
    {
        TRACE_HERE();
        if (host.isEmpty() || !isSafeArgument(host))
            return false;
        AnsiString name = host.toAnsi();
        // Blocks until the lookup ends; an abort in the meantime takes effect in connectTo, which
        // finds the flag set.
        hostent* entry = gethostbyname(name.data);
        if (!entry || entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list ||
            !entry->h_addr_list[0])
            return false;
        uint32_t address;
        // The entry lies in storage that Winsock reuses for the thread's next lookup, so the
        // address is copied out. The length test above makes the 4 bytes certain.
        memcpy(&address, entry->h_addr_list[0], 4);
        return connectTo(address, port);
    }

    bool Socket::connectByAddress(const Address& address)
    {
        TRACE_HERE();
        uint32_t value;
        memcpy(&value, address.bytes, 4);
        return connectTo(value, address.port);
    }

    // Leaves connected and aborted as they stand, so an abort outlasts the failed connect it
    // caused; close() resets both.
    void Socket::disconnect()
    {
        // Held across shutdown and closesocket: otherwise abort() could shut down a handle number
        // that was just closed and already given to another socket.
        std::lock_guard<std::mutex> guard(handleLock);
        if (handle == noHandle)
            return;
        shutdown(SOCKET(handle), SD_BOTH);
        closesocket(SOCKET(handle));
        handle = noHandle;
    }

    void Socket::close()
    {
        disconnect();
        connected = 0;
        aborted.store(0);
    }

    float Socket::getProgress()
    {
        return progress.load();
    }

    void Socket::setProgress(float value)
    {
        progress.store(value);
    }

    void Socket::setProgressWeight(float weight)
    {
        progressWeight = weight;
    }

    void Socket::setLimitedProgress(float value)
    {
        progress.store(value > 1.0f ? 1.0f : value);
    }

    void Socket::abort()
    {
        // Set before the shutdown, so that a thread woken by it finds the flag. The socket is shut
        // down but not closed, because that thread may still be using the handle.
        aborted.store(1);
        std::lock_guard<std::mutex> guard(handleLock);
        if (handle != noHandle)
            shutdown(SOCKET(handle), SD_BOTH);
    }

    bool Socket::getPeerAddress(Address& address)
    {
        if (handle == noHandle)
            return false;
        sockaddr_in peer;
        int length = sizeof(peer);
        memset(&peer, 0, sizeof(peer));
        if (getpeername(SOCKET(handle), reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
            peer.sin_family != AF_INET)
            return false;
        // The address stays in network order and the port goes to host order, the form
        // connectByAddress takes.
        memcpy(address.bytes, &peer.sin_addr.s_addr, 4);
        address.port = ntohs(peer.sin_port);
        return true;
    }

    // Returns 1 when the socket is ready or has failed, 0 when the time is up, and -1 on an abort,
    // a closed socket or a select error. A limit of zero or less waits without end.
    int Socket::waitUntilReady(bool forRead, int32_t milliseconds)
    {
        const DWORD start = GetTickCount();
        for (;;) {
            if (isAborted() || handle == noHandle)
                return -1;
            int32_t slice = waitSlice;
            if (milliseconds > 0) {
                // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0
                // to 0x10 makes 32 ms.
                const int32_t left = milliseconds - int32_t(GetTickCount() - start);
                if (left <= 0)
                    return 0;
                // Shortens the last slice: a limit of 120 ms waits about 50, 50 and 20.
                if (left < slice)
                    slice = left;
            }
            // select overwrites the sets it is given, so they are filled anew for each slice.
            fd_set ready;
            fd_set failed;
            FD_ZERO(&ready);
            FD_ZERO(&failed);
            FD_SET(SOCKET(handle), &ready);
            // Without this set a refused connect would not make select report anything, and
            // connectTo waits with no limit.
            FD_SET(SOCKET(handle), &failed);
            timeval wait = {slice / 1000, (slice % 1000) * 1000};
            const int count = select(0, forRead ? &ready : nullptr, forRead ? nullptr : &ready,
                                     &failed, &wait);
            if (count == SOCKET_ERROR)
                return -1;
            if (isAborted())
                return -1;
            // A failed connect shows in the failed set; the caller reads the error.
            if (count > 0)
                return 1;
        }
    }

    bool Socket::sendBlock(const uint8_t* bytes, int32_t length)
    {
        int32_t done = 0;
        // Counts the passing shortages over the whole block; bytes sent in between do not reset
        // it.
        int32_t failures = 0;
        while (done < length) {
            if (handle == noHandle || isAborted())
                return false;
            int sent = ::send(SOCKET(handle), reinterpret_cast<const char*>(bytes + done),
                              length - done, 0);
            // send may take only part: when 600 of 1000 bytes go out, the next call starts at
            // bytes + 600 with 400 left.
            if (sent > 0) {
                done += sent;
                continue;
            }
            const int error = WSAGetLastError();
            // Not counted in failures. The write time-out starts anew with each wait, so it limits
            // a standstill and not the whole block.
            if (sent < 0 && error == WSAEWOULDBLOCK) {
                // The peer's window is full: wait for room up to the write time-out.
                if (waitUntilReady(false, writeTimeout > 0 ? writeTimeout : 0) != 1)
                    return false;
                continue;
            }
            // A closed, reset or timed-out connection does not come back.
            if (!isPassingShortage(error) || ++failures >= sendTries)
                return false;
        }
        return true;
    }

    bool Socket::send(const void* bytes, int32_t length)
    {
        TRACE_HERE();
        const uint8_t* data = static_cast<const uint8_t*>(bytes);
        float base = progress.load();
        bool complete = true;
        // A length of zero passes even with a null pointer; the loop is skipped and progress still
        // gains its full weight.
        if (length < 0 || (length > 0 && !data))
            return false;
        for (int32_t offset = 0; offset < length && !isAborted();) {
            int32_t block = length - offset < blockSize ? length - offset : blockSize;
            if (!sendBlock(data + offset, block)) {
                complete = false;
                break;
            }
            offset += block;
            // Each transfer fills its own share above the starting value: from 0.25 with weight
            // 0.5, half the bytes give 0.25 + 0.5 * 0.5 = 0.5. The limit holds the sum at 1 when
            // the shares add up to more.
            setLimitedProgress(base + progressWeight * (float(offset) / float(length)));
        }
        // An abort between two blocks ends the loop with complete still true, so the flag is
        // looked at once more.
        complete = complete && !isAborted();
        if (complete)
            setLimitedProgress(base + progressWeight);
        return complete;
    }

    bool Socket::sendText(const String& text, bool utf8)
    {
        if (utf8) {
            String copy(text);
            const char* bytes = copy.toUtf8();
            return send(bytes, copy.getUtf8Length());
        }
        AnsiString ansi = text.toAnsi();
        return send(ansi.data, ansi.length);
    }

    bool Socket::sendFile(FileInterface* file)
    {
        TRACE_HERE();
        if (!file)
            return false;
        float base = progress.load();
        int64_t total = file->size();
        int64_t sent = 0;
        bool complete = true;
        uint8_t block[blockSize];
        while (!isAborted()) {
            int32_t got = file->read(block, blockSize);
            // A negative count is a read error and fails the transfer; zero is the normal end of
            // the file.
            if (got < 0)
                complete = false;
            if (got <= 0)
                break;
            if (!sendBlock(block, got)) {
                complete = false;
                break;
            }
            sent += got;
            // Guards the division; when the size is not positive, progress moves only at the end.
            if (total > 0)
                setLimitedProgress(base + progressWeight * float(double(sent) / double(total)));
        }
        complete = complete && !isAborted();
        if (complete)
            setLimitedProgress(base + progressWeight);
        return complete;
    }

    // Returns the number of bytes read, 0 when the peer has closed its side, and -1 on an error,
    // an abort, a time-out or a passed deadline.
    int32_t Socket::receive(void* buffer, int32_t count)
    {
        for (;;) {
            if (handle == noHandle)
                return -1;
            int32_t wait = readTimeout > 0 ? readTimeout : 0;
            if (hasDeadline) {
                // Compared as a signed difference: the tick count wraps.
                const int32_t left = int32_t(exchangeDeadline - GetTickCount());
                if (left <= 0) {
                    DebugLog::write(L"Socket: the exchange passed its deadline\r\n");
                    return -1;
                }
                // The nearer limit counts: a read time-out of 20000 ms with 5000 left to the
                // deadline waits 5000, and without a read time-out the deadline alone decides.
                if (wait == 0 || left < wait)
                    wait = left;
            }
            if (waitUntilReady(true, wait) != 1)
                return -1;
            int got = ::recv(SOCKET(handle), static_cast<char*>(buffer), count, 0);
            if (got >= 0)
                return got;
            // Readiness that did not hold: wait anew.
            if (WSAGetLastError() != WSAEWOULDBLOCK)
                return -1;
        }
    }

    String Socket::readLine()
    {
        TRACE_HERE();
        if (isAborted())
            return String(abortedLine);
        char line[lineLimit];
        int32_t length = 0;
        for (;;) {
            // Tested before the read, so line + length stays inside the buffer. A line that
            // reaches lineLimit with its newline as the last byte has already left the loop and is
            // accepted.
            if (length == lineLimit) {
                DebugLog::write(L"Socket: a reply line passed %i bytes\r\n", lineLimit);
                // The rest of the line must not pass as the next reply: end the exchange.
                std::lock_guard<std::mutex> guard(handleLock);
                if (handle != noHandle)
                    shutdown(SOCKET(handle), SD_BOTH);
                return String();
            }
            // One byte per call, because nothing here could keep bytes read beyond the newline;
            // they stay in the socket for the next read. If the connection ends in mid-line, the
            // part already read is dropped.
            if (receive(line + length, 1) != 1)
                return String();
            ++length;
            // The newline is kept in the returned text.
            if (line[length - 1] == '\n' || isAborted())
                break;
        }
        int32_t units = 0;
        wchar_t* text = newWideFromAnsi(length, line, &units);
        if (!text)
            return String();
        return String(text, units, false, true);
    }

    SocketClient::SocketClient(const String& host, uint16_t port)
    {
        // The result is dropped here; after a failed connect, connected is still 0.
        connectByName(host, port);
    }
}
