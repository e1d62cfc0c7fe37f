// The HTTP reply reader: header, status and fields, then the body by length, by chunks or
// up to the close; and the socket's loop that feeds it.
#include <winsock2.h>

#include "platform/HTTPResponse.h"

#include "core/CrashTrace.h"
#include "core/DebugLog.h"
#include "platform/Socket.h"

#include <stdlib.h>
#include <string.h>

// Turns the bytes of a reply, arriving in blocks of whatever size, into a status, a redirect
// target and a body. The socket's loop feeds each received block to the reader; header bytes are
// gathered until the blank line, parsed once, and what follows goes to the body by length, by
// chunks or until the connection closes. One state drives it all: input counts only while it is
// Reading, and a failure drops the partial body. A finished body is handed to the caller, who then
// owns it.
TRACE_FILE(L"platform/HTTPResponse.cpp");

namespace Network
{
    namespace
    {
        // Counts are signed 32-bit, so this is the largest body they can express; it also stands
        // for no limit set.
        const int32_t largestBody = 0x7FFFFFFF;

        char lowerAscii(char c)
        {
            // Changes ASCII letters only, whatever the locale; other bytes pass unchanged.
            return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        }

        // Case-insensitive comparison of count bytes with a lower-case name.
        bool sameName(const char* text, int32_t count, const char* name)
        {
            int32_t n = int32_t(strlen(name));
            if (count != n)
                return false;
            for (int32_t i = 0; i < n; ++i) {
                if (lowerAscii(text[i]) != name[i])
                    return false;
            }
            return true;
        }

        bool isBlank(char c)
        {
            return c == ' ' || c == '\t';
        }

        int32_t hexValue(char c)
        {
            if (c >= '0' && c <= '9')
                return c - '0';
            c = lowerAscii(c);
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            return -1;
        }

        // Each byte widened as Latin-1.
        String latin1Text(const char* text, int32_t count)
        {
            String result;
            if (count <= 0 || !result.allocate(count))
                return String();
            // The cast to uint8_t keeps bytes above 0x7F positive: 0xE9 becomes 0x00E9 even where
            // char is signed.
            for (int32_t i = 0; i < count; ++i)
                *result.charAt(i) = wchar_t(uint8_t(text[i]));
            return result;
        }
    }

    // A contentLength of -1 means that no length was given, which differs from a stated length of
    // 0.
    HTTPResponse::HTTPResponse()
        : state(Reading), headerDone(false), header(nullptr), headerCount(0), headerCapacity(0),
          status(0), contentLength(-1), chunked(false), body(nullptr), bodyCount(0),
          bodyCapacity(0), bodyLimit(largestBody), chunkPhase(ChunkSize), chunkLeft(0), chunkLineCount(0),
          trailerBytes(0)
    {
    }

    void HTTPResponse::setBodyLimit(int32_t bytes)
    {
        // Zero and negative values select the largest limit, so bodyLimit is always positive.
        bodyLimit = bytes > 0 && bytes < largestBody ? bytes : largestBody;
    }

    HTTPResponse::~HTTPResponse()
    {
        free(header);
        free(body);
    }

    // Frees the body but leaves the status, which the socket's loop still writes to the log.
    HTTPResponse::State HTTPResponse::fail()
    {
        state = Failed;
        free(body);
        body = nullptr;
        bodyCount = 0;
        bodyCapacity = 0;
        return state;
    }

    HTTPResponse::State HTTPResponse::feed(const uint8_t* bytes, int32_t count)
    {
        if (state != Reading || !bytes || count <= 0)
            return state;
        if (!headerDone)
            return feedHeader(bytes, count);
        return feedBody(bytes, count);
    }

    HTTPResponse::State HTTPResponse::close()
    {
        if (state != Reading)
            return state;
        // Without a length or chunks the close itself marks the end of the body. In the other
        // cases, or inside the header, it means the reply was cut short.
        if (headerDone && !chunked && contentLength < 0) {
            state = Complete;
            return state;
        }
        return fail();
    }

    // The caller gets the buffer and must release it with free; clearing the field keeps the
    // destructor from freeing it too. The result may be null when no body byte came.
    uint8_t* HTTPResponse::takeBody(int32_t& count)
    {
        uint8_t* taken = body;
        count = bodyCount;
        body = nullptr;
        bodyCount = 0;
        bodyCapacity = 0;
        return taken;
    }

    HTTPResponse::State HTTPResponse::feedHeader(const uint8_t* bytes, int32_t count)
    {
        // Copies no more than the header limit allows. The rest of the block is not lost: it is
        // fed to the body below once the header has ended.
        int32_t take = count < headerLimit - headerCount ? count : headerLimit - headerCount;
        if (headerCount + take > headerCapacity) {
            // Capacity doubles from 1024 and is then cut to the limit, which still has room
            // because take was bounded by it.
            int32_t capacity = headerCapacity ? headerCapacity : 1024;
            while (capacity < headerCount + take)
                capacity *= 2;
            if (capacity > headerLimit)
                capacity = headerLimit;
            uint8_t* grown = static_cast<uint8_t*>(realloc(header, size_t(capacity)));
            if (!grown)
                return fail();
            header = grown;
            headerCapacity = capacity;
        }
        memcpy(header + headerCount, bytes, size_t(take));
        // The blank line may be split between blocks. Its longest form is line feed, carriage
        // return, line feed, so going back two bytes finds its start: with 500 bytes held the scan
        // begins at 498.
        int32_t scanFrom = headerCount > 2 ? headerCount - 2 : 0;
        headerCount += take;

        // The header ends with its first blank line: a line feed, perhaps a carriage
        // return, and another line feed.
        int32_t end = -1;
        for (int32_t i = scanFrom; i < headerCount && end < 0; ++i) {
            if (header[i] != '\n')
                continue;
            if (i + 1 < headerCount && header[i + 1] == '\n')
                end = i + 2;
            else if (i + 2 < headerCount && header[i + 1] == '\r' && header[i + 2] == '\n')
                end = i + 3;
        }
        if (end < 0) {
            if (headerCount >= headerLimit) {
                DebugLog::write(L"HTTP: the reply header passed %i bytes\r\n", headerLimit);
                return fail();
            }
            return state;
        }

        headerDone = true;
        // A redirect, a failure or a body of length 0 is final already, so the remaining bytes are
        // not read.
        if (parseHeader(end) != Reading)
            return state;
        // Bytes that came with the header start the body.
        feedBody(header + end, headerCount - end);
        // Only a block cut by the header limit has bytes left here; they follow those copied into
        // the header buffer, so they go second.
        if (state == Reading && take < count)
            feedBody(bytes + take, count - take);
        // Freed only now because the first body bytes were read out of this buffer.
        free(header);
        header = nullptr;
        headerCount = headerCapacity = 0;
        return state;
    }

    // Reads the first length bytes line by line, status line first, and gathers the fields before
    // deciding anything. Reading as the result means that a body is to follow.
    HTTPResponse::State HTTPResponse::parseHeader(int32_t length)
    {
        const char* text = reinterpret_cast<const char*>(header);
        int32_t lineStart = 0;
        bool first = true;
        while (lineStart < length) {
            int32_t lineEnd = lineStart;
            while (lineEnd < length && text[lineEnd] != '\n')
                ++lineEnd;
            int32_t next = lineEnd + 1;
            if (lineEnd > lineStart && text[lineEnd - 1] == '\r')
                --lineEnd;
            const char* line = text + lineStart;
            int32_t n = lineEnd - lineStart;
            lineStart = next;

            if (first) {
                // "HTTP/1.1 200 OK": three digits after the first space.
                first = false;
                const char* space = static_cast<const char*>(memchr(line, ' ', size_t(n)));
                // In "HTTP/1.1 200 OK" the digits start at 9 and build 2, 20, 200. Without a space
                // the position is n, which the next test refuses.
                int32_t at = space ? int32_t(space - line) + 1 : n;
                if (n < 5 || memcmp(line, "HTTP/", 5) != 0 || at + 3 > n)
                    return fail();
                for (int32_t i = at; i < at + 3; ++i) {
                    if (line[i] < '0' || line[i] > '9')
                        return fail();
                    status = status * 10 + (line[i] - '0');
                }
                // A fourth digit or other character directly after the code makes the line
                // invalid; the reason text may be absent.
                if (at + 3 < n && line[at + 3] != ' ')
                    return fail();
                continue;
            }

            const char* colon = static_cast<const char*>(memchr(line, ':', size_t(n)));
            // Lines without a colon are passed over, among them the blank line that ends the
            // header.
            if (!colon)
                continue;
            int32_t nameLength = int32_t(colon - line);
            while (nameLength > 0 && isBlank(line[nameLength - 1]))
                --nameLength;
            const char* value = colon + 1;
            int32_t valueLength = n - int32_t(value - line);
            while (valueLength > 0 && isBlank(*value)) {
                ++value;
                --valueLength;
            }
            while (valueLength > 0 && isBlank(value[valueLength - 1]))
                --valueLength;

            if (sameName(line, nameLength, "content-length")) {
                // Ten digits suffice for the largest body and cannot overflow the 64-bit sum.
                if (valueLength < 1 || valueLength > 10)
                    return fail();
                int64_t number = 0;
                for (int32_t i = 0; i < valueLength; ++i) {
                    if (value[i] < '0' || value[i] > '9')
                        return fail();
                    number = number * 10 + (value[i] - '0');
                }
                // Compared before narrowing to 32 bits. A repeated field is accepted only with the
                // same number, since two lengths would leave the end of the body unclear.
                if (number > bodyLimit || (contentLength >= 0 && contentLength != number))
                    return fail();
                contentLength = int32_t(number);
            } else if (sameName(line, nameLength, "transfer-encoding")) {
                // The whole value must match, so a list of several codings is refused: the reader
                // undoes chunks and nothing else.
                if (sameName(value, valueLength, "chunked"))
                    chunked = true;
                else if (!sameName(value, valueLength, "identity"))
                    return fail();
            } else if (sameName(line, nameLength, "location")) {
                location = latin1Text(value, valueLength);
            }
        }

        // Tested before the 2xx range, which would otherwise turn it into a failure and lose the
        // target.
        if (status == 302) {
            state = Redirect;
            return state;
        }
        if (status < 200 || status > 299) {
            DebugLog::write(L"HTTP: the server answered with status %i\r\n", status);
            return fail();
        }
        if (chunked) {
            // Chunks take precedence over a stated length, so that length must not bound the body
            // or drive the progress.
            contentLength = -1;
            return state;
        }
        if (contentLength >= 0) {
            // Sets aside at most reserveLimit on the word of the server; a longer body grows as
            // its bytes arrive.
            if (!reserveBody(contentLength < reserveLimit ? contentLength : reserveLimit))
                return fail();
            // No body bytes need follow, so waiting for more input would only stall until the
            // close.
            if (contentLength == 0)
                state = Complete;
        }
        return state;
    }

    HTTPResponse::State HTTPResponse::feedBody(const uint8_t* bytes, int32_t count)
    {
        if (state != Reading || count <= 0)
            return state;
        if (chunked)
            return feedChunks(bytes, count);
        if (contentLength >= 0) {
            // Bytes beyond the stated length are dropped. With length 10 and 8 held, a block of 5
            // gives 2 and completes the body.
            int32_t left = contentLength - bodyCount;
            if (!appendBody(bytes, count < left ? count : left))
                return fail();
            if (bodyCount == contentLength)
                state = Complete;
            return state;
        }
        if (!appendBody(bytes, count))
            return fail();
        // Without a length the state stays Reading; only close can complete it.
        return state;
    }

    // Moves bytes and count past what it used. True means a whole line is in chunkLine without its
    // line break; false means the input ran out, or the line was too long when tooLong is set. A
    // partial line stays in the fields for the next block, so the caller resets chunkLineCount
    // after each whole line.
    bool HTTPResponse::collectLine(const uint8_t*& bytes, int32_t& count, bool& tooLong)
    {
        tooLong = false;
        while (count > 0) {
            char c = char(*bytes++);
            --count;
            if (c == '\n') {
                if (chunkLineCount > 0 && chunkLine[chunkLineCount - 1] == '\r')
                    --chunkLineCount;
                return true;
            }
            if (chunkLineCount == chunkLineLimit) {
                tooLong = true;
                return false;
            }
            chunkLine[chunkLineCount++] = c;
        }
        return false;
    }

    // Steps through size line, data and the line break after the data, then the trailer after a
    // chunk of size 0. The phase and remaining count are fields, so a block may end at any point.
    HTTPResponse::State HTTPResponse::feedChunks(const uint8_t* bytes, int32_t count)
    {
        bool tooLong = false;
        while (count > 0 && state == Reading) {
            if (chunkPhase == ChunkData) {
                // Compared in 64 bits; the smaller value then fits 32 bits again.
                int32_t take = int64_t(count) < chunkLeft ? count : int32_t(chunkLeft);
                if (!appendBody(bytes, take))
                    return fail();
                bytes += take;
                count -= take;
                chunkLeft -= take;
                if (chunkLeft == 0)
                    chunkPhase = ChunkEnd;
                continue;
            }
            if (!collectLine(bytes, count, tooLong)) {
                if (tooLong)
                    return fail();
                // The line goes on in the next block; what was read of it is kept.
                break;
            }
            int32_t n = chunkLineCount;
            chunkLineCount = 0;
            if (chunkPhase == ChunkEnd) {
                // The line break after a chunk's data.
                if (n != 0)
                    return fail();
                chunkPhase = ChunkSize;
            } else if (chunkPhase == ChunkTrailer) {
                // Adds 2 for the line break, so even short lines count towards the limit and a
                // trailer cannot go on without end.
                trailerBytes += n + 2;
                if (trailerBytes > headerLimit)
                    return fail();
                // An empty line ends the trailer and with it the reply; the loop stops and any
                // later bytes are ignored.
                if (n == 0)
                    state = Complete;
            } else {
                // Hexadecimal size, then perhaps blanks and an extension after ';'.
                int32_t i = 0;
                int64_t size = 0;
                while (i < n && hexValue(chunkLine[i]) >= 0) {
                    // "1A" gives 1, then 1 * 16 + 10 = 26. The limit is tested at each digit, so
                    // the 64-bit value cannot overflow however many digits come.
                    size = size * 16 + hexValue(chunkLine[i]);
                    if (size > largestBody)
                        return fail();
                    ++i;
                }
                // A line without a leading hexadecimal digit is no size; it must not pass as 0,
                // which would end the body.
                if (i == 0)
                    return fail();
                while (i < n && isBlank(chunkLine[i]))
                    ++i;
                if (i < n && chunkLine[i] != ';')
                    return fail();
                if (size == 0) {
                    chunkPhase = ChunkTrailer;
                } else {
                    chunkLeft = size;
                    chunkPhase = ChunkData;
                }
            }
        }
        return state;
    }

    bool HTTPResponse::reserveBody(int32_t bytes)
    {
        if (bytes <= bodyCapacity)
            return true;
        // When realloc fails the old buffer stays valid and still belongs to body, so fail or the
        // destructor frees it.
        uint8_t* grown = static_cast<uint8_t*>(realloc(body, size_t(bytes)));
        if (!grown)
            return false;
        body = grown;
        bodyCapacity = bytes;
        return true;
    }

    bool HTTPResponse::appendBody(const uint8_t* bytes, int32_t count)
    {
        if (count <= 0)
            return true;
        // Written as a subtraction because bodyCount + count could overflow; once this passes, the
        // sum below fits.
        if (count > bodyLimit - bodyCount)
            return false;
        int32_t needed = bodyCount + count;
        if (needed > bodyCapacity) {
            // Doubling keeps the number of copies low for long bodies. An empty buffer becomes
            // 4096, or 5000 when 5000 bytes arrive at once; 64 bits hold the doubled value before
            // it is capped.
            int64_t capacity = bodyCapacity < 4096 ? 4096 : int64_t(bodyCapacity) * 2;
            if (capacity < needed)
                capacity = needed;
            if (capacity > largestBody)
                capacity = largestBody;
            if (!reserveBody(int32_t(capacity)))
                return false;
        }
        memcpy(body + bodyCount, bytes, size_t(count));
        bodyCount = needed;
        return true;
    }

    // Gives the body's size, -1 for a redirect with location set, or 0 for a failure, an abort or
    // an empty body. The caller frees reply.bytes.
    int32_t Socket::readHttpResponse(String& location, ReplyBuffer& reply)
    {
        TRACE_HERE();
        // The buffer passed in must be null or come from malloc's family, since an earlier body is
        // released here.
        free(reply.bytes);
        reply.bytes = nullptr;
        reply.count = 0;
        location = String();
        // Progress of this reply is added to what the socket had reached: with weight 1, 500 of
        // 2000 bytes show base + 0.25.
        float base = progress.load();
        HTTPResponse response;
        if (reply.limit > 0)
            response.setBodyLimit(reply.limit);
        HTTPResponse::State state = HTTPResponse::Reading;
        uint8_t buffer[4096];
        while (state == HTTPResponse::Reading && !isAborted()) {
            int32_t got = receive(buffer, int32_t(sizeof(buffer)));
            // Only a clean close ends a body without length; a failed or timed-out read
            // leaves the reply unfinished.
            if (got == 0)
                state = response.close();
            // After a clean close the state is settled already; after an error it is still Reading
            // and is reported as incomplete below.
            if (got <= 0)
                break;
            state = response.feed(buffer, got);
            int32_t length = response.getContentLength();
            if (length > 0)
                setLimitedProgress(base + progressWeight *
                                              float(double(response.getBodyCount()) / length));
        }
        // An abort outweighs even a complete reply; the reader's destructor then frees the body.
        if (isAborted())
            return 0;
        if (state == HTTPResponse::Redirect) {
            location = response.getLocation();
            return -1;
        }
        if (state != HTTPResponse::Complete) {
            DebugLog::write(L"HTTP: no complete reply (status %i, %i body bytes)\r\n",
                            response.getStatus(), response.getBodyCount());
            return 0;
        }
        reply.bytes = response.takeBody(reply.count);
        // Brings a reply without a known length, which reported nothing on the way, to its full
        // share as well.
        setLimitedProgress(base + progressWeight);
        return reply.count;
    }
}
