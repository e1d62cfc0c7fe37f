// The HTTP client: one GET per connection, the text helper and the address splitter.
#include "platform/HTTPClient.h"

#include "core/CrashTrace.h"
#include "core/DebugLog.h"
#include "core/FileArray.h"
#include "platform/ServiceSettings.h"

#include <new>
#include <stdlib.h>
#include <wchar.h>

// Fetches one resource by a GET over a connection that is closed after the reply, and gives the
// body as a memory file or as text. A request runs from the argument check through connecting and
// sending to readHttpResponse, whose buffer then passes to the file. The text helpers build on get
// and turn its failures into an empty string; splitUrl prepares a host and path from an address.
TRACE_FILE(L"platform/HTTPClient.cpp");

namespace Network
{
    namespace
    {
        // The trace keeps the path without its query, and of an absolute target only its
        // scheme and host: either may carry request keys.
        void tracePath(const String& path)
        {
            const wchar_t* text = path.getText();
            const wchar_t* end = wcschr(text, L'?');
            if (wcsncmp(text, L"http://", 7) == 0 || wcsncmp(text, L"https://", 8) == 0) {
                const wchar_t* slash = wcschr(wcschr(text, L':') + 3, L'/');
                // An absolute target is cut after the slash that ends its host, unless a '?' comes
                // earlier, which then stays the cut.
                if (slash && (!end || slash < end))
                    end = slash + 1;
            }
            if (!end) {
                CrashTrace::setLastString(text);
                return;
            }
            String shown;
            shown.assignCounted(int(end - text), text);
            CrashTrace::setLastString(shown.getText());
        }

        bool startsWithLower(const String& lower, const wchar_t* prefix)
        {
            return wcsncmp(lower.getText(), prefix, wcslen(prefix)) == 0;
        }
    }

    HTTPClient::HTTPClient(const String& host, uint16_t port) : host(host), port(port), bodyLimit(0)
    {
        // Created with its OS socket, not connected.
    }

    void HTTPClient::setHost(const String& newHost)
    {
        host = newHost;
    }

    FileArray* HTTPClient::get(const String& path, String& location)
    {
        TRACE_HERE();
        tracePath(path);
        // Both strings go into the request text as they are, where a line break would start a
        // further header line.
        if (!isSafeArgument(path) || !isSafeArgument(host)) {
            DebugLog::write(L"HTTP: refused a request with a line break in its path or host\r\n");
            return nullptr;
        }
        if (!isConnected())
            connectByName(host, port);
        if (!isConnected())
            return nullptr;

        String request;
        request.format(L"GET %s HTTP/1.1\r\nConnection: close\r\nHost: %s\r\n\r\n", path.getText(),
                       host.getText());
        bool sent = sendText(request, false);
        tracePath(path);
        setProgressWeight(1.0f);
        ReplyBuffer reply = {nullptr, 0, bodyLimit};
        int32_t result = sent ? readHttpResponse(location, reply) : 0;
        // Closed whatever the outcome, before the result is judged, so the next get connects anew.
        close();

        // A redirect gives -1 and a failure 0. A complete but empty body also gives 0 and so ends
        // as null.
        if (result <= 0 || !reply.bytes) {
            free(reply.bytes);
            return nullptr;
        }
        // The file takes over the buffer; it is freed here only when the file object cannot be
        // made.
        FileArray* file = new (std::nothrow) FileArray(reply.bytes, uint32_t(reply.count), true);
        if (!file)
            free(reply.bytes);
        return file;
    }

    String HTTPClient::getText(const String& path)
    {
        String location;
        FileArray* file = get(path, location);
        if (!file)
            return String();
        String text;
        text.loadFromFileArray(*file);
        file->close();
        delete file;
        return text;
    }

    String HTTPClient::requestText(const String& host, const String& path)
    {
        int32_t port = ServiceSettings::getInt(L"HttpPort", defaultPort);
        // Checked before the cast to 16 bits, which would turn 65616 into 80. A setting of 0 or
        // 70000 falls back to the built-in port.
        if (port <= 0 || port > 0xFFFF)
            port = defaultPort;
        HTTPClient client(host, uint16_t(port));
        return client.getText(path);
    }

    bool HTTPClient::splitUrl(const String& url, String& host, String& path)
    {
        // The lower-case copy serves only the scheme test; host and path are cut from the original
        // and keep their case.
        String lower(url);
        lower.toLower();
        int32_t start = 0;
        if (startsWithLower(lower, L"http://"))
            start = 7;
        const wchar_t* text = url.getText();
        int32_t length = url.getLength();
        int32_t slash = -1;
        for (int32_t i = start; i < length; ++i) {
            wchar_t c = text[i];
            // The whole address is scanned before host or path is written, so a refusal leaves
            // both as they were.
            if (c == 0 || c == L'\r' || c == L'\n' || c == L' ')
                return false;
            if (slash < 0 && c == L'/')
                slash = i;
            // Before the path, ':' is a scheme (or a port, which the client cannot take).
            if (slash < 0 && (c == L':' || c == L'@'))
                return false;
        }
        // For "host/x/y" the slash is at 4: the host is the first 4 characters and the path the
        // remaining 4, "/x/y".
        int32_t hostEnd = slash < 0 ? length : slash;
        if (hostEnd == start)
            return false;
        host.assignCounted(hostEnd - start, text + start);
        if (slash < 0)
            path = L"/";
        else
            path.assignCounted(length - slash, text + slash);
        return true;
    }
}
