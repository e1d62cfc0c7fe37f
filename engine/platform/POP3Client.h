// POP3 mail check: logs in (APOP when the greeting carries a timestamp, else USER and PASS),
// reads the unique id of every message and counts those the caller has not seen. No
// message is read or deleted; the connection ends with the client.
#pragma once

#include "core/SCList.h"
#include "platform/Socket.h"

namespace Network
{
    class POP3Client : public SocketClient
    {
    public:
        // Connects at once; error key empty.
        POP3Client(const String& host, uint16_t port, const String& user, const String& password);
        ~POP3Client() override;

        // The number of messages whose ids are not in knownIds, which then holds the ids just
        // read, in order (each with the carriage return that ended it). -1 on failure, with
        // knownIds unchanged and the error key set: "CouldNotConnect", "EmptyUserOrPass",
        // "WrongUserOrPass" (APOP refused), "WrongUsername" (USER refused, or a user with a
        // line break or zero), "WrongPassword" (PASS refused, or such a password),
        // "WrongAnswerFromServer" (no message count, or the listing broke off).
        int32_t checkMail(SCList<String>& knownIds);
        // The key of the last failure; empty when there was none.
        const String& getErrorKey() const { return errorKey; }

    private:
        // Sends the text and reads one reply line.
        String exchange(const String& text);
        int32_t failWith(const wchar_t* key);

        String user;
        String password;
        String errorKey;
    };
}
