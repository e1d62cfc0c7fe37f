// The HTTP reply reader on fixed replies, fed whole and byte by byte.
#include "core/String.h"
#include "platform/HTTPResponse.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>

using Network::HTTPResponse;

namespace
{
    // Carries what a test may compare out of read(), copied into standard types so that it
    // outlives the HTTPResponse. Each row of cases() passes through read() at several slice sizes,
    // and the resulting Outcome must be the same for all of them. The two tests that need a body
    // limit or the counters drive an HTTPResponse directly instead.
    struct Outcome
    {
        HTTPResponse::State state;
        // Stays empty both for an empty body and when takeBody gives none, so a failed reply is
        // expected as "".
        std::string body;
        std::wstring location;
    };

    // Feeds the reply in slices of step bytes (0: all at once), then the close when closed.
    Outcome read(const std::string& reply, size_t step, bool closed)
    {
        // A new reader for each call, so no state passes from one slicing of a reply to the next.
        HTTPResponse response;
        size_t at = 0;
        // Feeding stops as soon as the state leaves Reading. With single bytes, "bytes past the
        // length are dropped" ends at the tenth body byte and ABCDE is never fed; fed whole, the
        // same five bytes reach the reader in one call and it has to drop them itself.
        while (at < reply.size() && response.getState() == HTTPResponse::Reading) {
            // The last slice may be shorter. The 43 bytes of "body by length" in steps of 7 make
            // six full slices and one of a single byte.
            size_t n = step == 0 ? reply.size() - at : std::min(step, reply.size() - at);
            response.feed(reinterpret_cast<const uint8_t*>(reply.data() + at), int32_t(n));
            at += n;
        }
        // For a reply without a length the close is what completes it: "all of it" stays Reading
        // until here and is Complete afterwards. A reply that has already failed must still be
        // Failed after it.
        if (closed)
            response.close();
        Outcome outcome;
        outcome.state = response.getState();
        outcome.location = response.getLocation().getText();
        int32_t count = 0;
        uint8_t* body = response.takeBody(count);
        if (body)
            outcome.body.assign(reinterpret_cast<char*>(body), size_t(count));
        // The buffer from takeBody belongs to the caller and is released with free, not delete;
        // free accepts null, so no test is needed here.
        free(body);
        return outcome;
    }

    // Puts a fixed 200 header before the chunks, so a case spells out only the chunk framing,
    // including its closing zero chunk and the blank line after the trailer.
    std::string chunkedReply(const std::string& chunks)
    {
        return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks;
    }

    struct Case
    {
        const char* name;
        std::string reply;
        // True where the end of the connection matters: to complete a body without a length, or to
        // show that a reply cut short fails.
        bool closed;
        HTTPResponse::State state;
        std::string body;
    };

    // Short names for the reader's states, which keep the tables below readable.
    const HTTPResponse::State Complete = HTTPResponse::Complete;
    const HTTPResponse::State Failed = HTTPResponse::Failed;
    const HTTPResponse::State Reading = HTTPResponse::Reading;

    // The replies differ mostly in how the body's end is known: by length, by chunks or by the
    // close. Chunk sizes are hexadecimal, so "a" and "B" announce 10 and 11 bytes and give a body
    // of 21 characters. A chunk of size 3 followed by "abcdef" fails because "de" stands where its
    // line end is due. A reply still in Reading gives the bytes that have come so far.
    std::vector<Case> cases()
    {
        // The number limits sit one past the largest int32_t, 2147483647: the decimal length
        // 2147483648 and the hexadecimal chunk size 80000000 are the same value. The over-long
        // lines are built from the reader's own constants, so they keep exceeding the limits when
        // those change.
        return {
            {"body by length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, Complete,
             "hello"},
            {"field names in any case", "HTTP/1.1 200 OK\r\ncontent-LENGTH:5\r\n\r\nhello", false,
             Complete, "hello"},
            {"line feeds only", "HTTP/1.0 200 OK\nContent-Length: 5\n\nhello", false, Complete,
             "hello"},
            {"bytes past the length are dropped",
             "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789ABCDE", false, Complete,
             "0123456789"},
            {"no length: up to the close", "HTTP/1.1 200 OK\r\n\r\nall of it", true, Complete,
             "all of it"},
            {"no length, not closed yet", "HTTP/1.1 200 OK\r\n\r\nall of it", false, Reading,
             "all of it"},
            {"empty body", "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n", false, Complete,
             ""},
            {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this", true, Failed,
             ""},
            {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found", false,
             Failed, ""},
            {"server error", "HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\noops", false, Failed,
             ""},
            {"other redirect", "HTTP/1.1 301 Moved\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n",
             false, Failed, ""},
            {"no space in the status line", "HTTP/1.1\r\n\r\n", true, Failed, ""},
            {"status not a number", "HTTP/1.1 2x0 OK\r\n\r\nbody", true, Failed, ""},
            {"status of two digits", "HTTP/1.1 20 OK\r\n\r\nbody", true, Failed, ""},
            {"not an HTTP reply", "SSH-2.0-OpenSSH\r\n\r\n", true, Failed, ""},
            {"closed inside the header", "HTTP/1.1 200 OK\r\nContent-Le", true, Failed, ""},
            {"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello", false,
             Failed, ""},
            {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello", false, Failed,
             ""},
            {"length past 31 bits", "HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\nx", false,
             Failed, ""},
            {"two different lengths",
             "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", false,
             Failed, ""},
            {"unknown transfer coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nxx", true,
             Failed, ""},
            {"chunks with an extension and a trailer",
             chunkedReply("5;name=value\r\nhello\r\n1\r\n \r\nA\r\n0123456789\r\n0\r\nX-T: 1\r\n\r\n"),
             false, Complete, "hello 0123456789"},
            {"chunked wins over the length",
             "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: Chunked\r\n\r\n"
             "5\r\nhello\r\n0\r\n\r\n",
             false, Complete, "hello"},
            {"chunk sizes in either case", chunkedReply("a\r\n0123456789\r\nB\r\n0123456789a\r\n0\r\n\r\n"),
             false, Complete, "01234567890123456789a"},
            {"chunk size not hexadecimal", chunkedReply("zz\r\nabc\r\n0\r\n\r\n"), false, Failed, ""},
            {"chunk longer than its size", chunkedReply("3\r\nabcdef\r\n0\r\n\r\n"), false, Failed,
             ""},
            {"chunked cut before the last chunk", chunkedReply("3\r\nabc\r\n"), true, Failed, ""},
            {"chunked cut in the trailer", chunkedReply("3\r\nabc\r\n0\r\n"), true, Failed, ""},
            {"chunk size past 31 bits", chunkedReply("80000000\r\nabc\r\n"), false, Failed, ""},
            {"chunk-size line too long",
             chunkedReply("1;" + std::string(HTTPResponse::chunkLineLimit + 10, 'x') + "\r\na\r\n0\r\n\r\n"),
             false, Failed, ""},
            {"header too long",
             "HTTP/1.1 200 OK\r\nX-Long: " + std::string(HTTPResponse::headerLimit, 'a') +
                 "\r\nContent-Length: 2\r\n\r\nok",
             false, Failed, ""},
        };
    }
}

TEST(HTTPResponse, ReadsEachReplyTheSameWholeOrByteByByte)
{
    for (const Case& c : cases()) {
        // Whole, byte by byte, and in sevens, so that slices also begin and end in the middle of
        // field names, line ends and chunk sizes.
        for (size_t step : {size_t(0), size_t(1), size_t(7)}) {
            Outcome outcome = read(c.reply, step, c.closed);
            // EXPECT rather than ASSERT, so one failing reply doesn't hide the results of the
            // remaining ones.
            EXPECT_EQ(outcome.state, c.state) << c.name << ", slices of " << step;
            EXPECT_EQ(outcome.body, c.body) << c.name << ", slices of " << step;
        }
    }
}

TEST(HTTPResponse, A302GivesItsLocationAndNoBody)
{
    // The space after the location must be trimmed, and the five body bytes "moved" must not be
    // handed out.
    Outcome moved = read("HTTP/1.1 302 Found\r\nLocation: /x?a=1 \r\nContent-Length: 5\r\n\r\nmoved",
                         0, false);
    EXPECT_EQ(moved.state, HTTPResponse::Redirect);
    EXPECT_EQ(moved.location, L"/x?a=1");
    EXPECT_EQ(moved.body, "");

    // A 302 without a Location is still a Redirect, not a failure, so whoever follows it has to
    // check for an empty location.
    Outcome without = read("HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n", 0, false);
    EXPECT_EQ(without.state, HTTPResponse::Redirect);
    EXPECT_EQ(without.location, L"");
}

// The announced length and the count of received bytes are kept apart: 2000000000 fits into an
// int32_t and is accepted, while the body count shows just the 10 bytes that came.
TEST(HTTPResponse, AHugeAnnouncedLengthIsNotReservedAtOnce)
{
    HTTPResponse response;
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2000000000\r\n\r\n0123456789";
    EXPECT_EQ(response.feed(reinterpret_cast<const uint8_t*>(head.data()), int32_t(head.size())),
              HTTPResponse::Reading);
    EXPECT_EQ(response.getContentLength(), 2000000000);
    EXPECT_EQ(response.getBodyCount(), 10);
    // Closing with 10 of 2000000000 bytes received is a cut-off reply, so it fails.
    EXPECT_EQ(response.close(), HTTPResponse::Failed);
}

TEST(HTTPResponse, ABodyAboveItsLimitFailsHoweverItComes)
{
    // This local table hides the function cases() inside the test. Each pair of rows has one body
    // of exactly 10 bytes, which must pass, and one of 11, which must fail; the chunked one gets
    // there as 5 + 6, with neither chunk above the limit alone.
    const struct
    {
        const char* name;
        std::string reply;
        bool closed;
        HTTPResponse::State state;
    } cases[] = {
        {"announced within", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789", false, Complete},
        {"announced above", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n0123456789a", false, Failed},
        {"chunks within", chunkedReply("5\r\n01234\r\n5\r\n56789\r\n0\r\n\r\n"), false, Complete},
        {"chunks above", chunkedReply("5\r\n01234\r\n6\r\n56789a\r\n0\r\n\r\n"), false, Failed},
        {"up to the close, within", "HTTP/1.1 200 OK\r\n\r\n0123456789", true, Complete},
        {"up to the close, above", "HTTP/1.1 200 OK\r\n\r\n0123456789a", true, Failed},
    };
    for (const auto& c : cases) {
        for (size_t step : {size_t(0), size_t(1)}) {
            HTTPResponse response;
            // Set before the first feed, so it already applies when the header with the announced
            // length is read. The helper read() has no way to set it, hence the loop of its own
            // here.
            response.setBodyLimit(10);
            size_t at = 0;
            while (at < c.reply.size() && response.getState() == HTTPResponse::Reading) {
                size_t n = step == 0 ? c.reply.size() - at : 1;
                response.feed(reinterpret_cast<const uint8_t*>(c.reply.data() + at), int32_t(n));
                at += n;
            }
            if (c.closed)
                response.close();
            EXPECT_EQ(c.state, response.getState()) << c.name << ", slices of " << step;
            int32_t count = 0;
            uint8_t* body = response.takeBody(count);
            // The count is used only when there is a body; a null body counts as 0, which is what
            // a failed reply must give.
            EXPECT_EQ(c.state == Complete ? 10 : 0, body ? count : 0) << c.name;
            free(body);
        }
    }
}
