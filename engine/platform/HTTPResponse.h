// Reader of one HTTP/1.x reply, fed with the bytes as they arrive: the header (bounded),
// the status, the body by Content-Length, by chunks or up to the close.
#pragma once

#include "core/String.h"

#include <stdint.h>

namespace Network
{
    class HTTPResponse
    {
    public:
        // Most bytes of the header, its blank line included; a longer header fails.
        static const int32_t headerLimit = 32768;
        // Most bytes reserved ahead for an announced body; the rest grows as it arrives.
        static const int32_t reserveLimit = 1 << 20;
        // Most bytes of a chunk-size line or a trailer line.
        static const int32_t chunkLineLimit = 1024;

        enum State
        {
            // More bytes are needed.
            Reading,
            // The body is complete (a 2xx reply).
            Complete,
            // A 302 reply; the location holds the target (empty without a Location line).
            Redirect,
            // No usable reply: malformed or too long a header, a status other than 2xx
            // and 302, an unknown transfer coding, a broken chunk, a body cut short.
            Failed,
        };

        HTTPResponse();
        ~HTTPResponse();
        HTTPResponse(const HTTPResponse&) = delete;
        HTTPResponse& operator=(const HTTPResponse&) = delete;

        // Takes count received bytes; the state afterwards. Bytes after the end of the
        // reply (past Content-Length or the last chunk) are dropped.
        State feed(const uint8_t* bytes, int32_t count);
        // The peer closed the connection: a body without length ends here (Complete); any
        // other reply still reading fails.
        State close();
        State getState() const { return state; }
        // A body (announced or received) longer than bytes fails; at most the largest body.
        void setBodyLimit(int32_t bytes);

        // The status code; 0 before the header was read.
        int32_t getStatus() const { return status; }
        // The announced body length; -1 without one (and for chunked replies).
        int32_t getContentLength() const { return contentLength; }
        bool isChunked() const { return chunked; }
        // Body bytes received so far.
        int32_t getBodyCount() const { return bodyCount; }
        const String& getLocation() const { return location; }
        // Hands the body (from malloc, null when empty) and its count to the caller.
        uint8_t* takeBody(int32_t& count);

    private:
        enum ChunkPhase
        {
            ChunkSize,
            ChunkData,
            ChunkEnd,
            ChunkTrailer,
        };

        State fail();
        State feedHeader(const uint8_t* bytes, int32_t count);
        // Reads the status and fields of the header's first length bytes.
        State parseHeader(int32_t length);
        State feedBody(const uint8_t* bytes, int32_t count);
        State feedChunks(const uint8_t* bytes, int32_t count);
        // Collects one line of a chunked body; true once it is complete in chunkLine.
        bool collectLine(const uint8_t*& bytes, int32_t& count, bool& tooLong);
        bool appendBody(const uint8_t* bytes, int32_t count);
        bool reserveBody(int32_t bytes);

        State state;
        bool headerDone;
        uint8_t* header;
        int32_t headerCount;
        int32_t headerCapacity;
        int32_t status;
        int32_t contentLength;
        bool chunked;
        String location;
        uint8_t* body;
        int32_t bodyCount;
        int32_t bodyCapacity;
        int32_t bodyLimit;
        ChunkPhase chunkPhase;
        int64_t chunkLeft;
        char chunkLine[chunkLineLimit];
        int32_t chunkLineCount;
        int32_t trailerBytes;
    };
}
