// Plain HTTP/1.1 GET of one resource per request from one host, over a blocking socket.
// A reply other than 2xx is a failure; a 302 is reported with its target, not followed.
#pragma once

#include "platform/Socket.h"

class FileArray;

namespace Network
{
    class HTTPClient : public SocketClient
    {
    public:
        // Built-in port of requestText (service setting "HttpPort").
        static const uint16_t defaultPort = 80;

        // Not connected; get connects.
        HTTPClient(const String& host, uint16_t port);

        void setHost(const String& host);
        // A reply body above bytes fails (0: no limit of its own).
        void setBodyLimit(int32_t bytes) { bodyLimit = bytes; }

        // Fetches path (path and query) with "GET path HTTP/1.1", "Connection: close" and
        // the Host line. A new memory file holding the body (the caller closes and deletes
        // it), or null: no connection, a path or host with a line break or zero, a reply
        // other than 2xx, a broken or cut-short body, an empty body, an abort. After a 302
        // location holds its target (one character per byte) and the result is null.
        FileArray* get(const String& path, String& location);
        // get's body as text by its byte-order mark (UTF-16LE, UTF-8, else ANSI); empty on
        // failure.
        String getText(const String& path);

        // A client for host on the "HttpPort" setting (built in: 80) fetches path as text.
        static String requestText(const String& host, const String& path);
        // Splits an address from outside into host and path: "http://" (any case) or no
        // scheme at all, then the host up to the first '/', then the path from that '/'
        // ("/" when there is none). False, and host and path unchanged, for another scheme
        // (https, ftp, file, mailto ...), an empty host, a host with ':' or '@', or a line
        // break, zero or space anywhere.
        static bool splitUrl(const String& url, String& host, String& path);

    protected:
        String host;
        uint16_t port;
        int32_t bodyLimit;
    };
}
