// The POP3 mail check: login, message count, unique ids, new-message count.
#include "platform/POP3Client.h"

#include "core/CrashTrace.h"
#include "core/DebugLog.h"
#include "core/MD5.h"

#include <new>
#include <wchar.h>

// Counts new mail over the connection the constructor opened. checkMail follows the protocol's
// order: greeting, login, STAT for the number of messages, then one UIDL for each, with exchange
// sending a command and reading its answer. The ids gather in a local list and replace the
// caller's only after the whole listing. Since the greeting is read first, a check needs a fresh
// connection.
TRACE_FILE(L"platform/POP3Client.cpp");

namespace Network
{
    namespace
    {
        bool holds(const String& text, const wchar_t* marker)
        {
            return text.findCStr(marker, 0) >= 0;
        }

        // A reply line of a live connection: a positive or a negative status.
        bool isReply(const String& line)
        {
            const wchar_t* text = line.getText();
            return wcsncmp(text, L"+OK", 3) == 0 || wcsncmp(text, L"-ERR", 4) == 0;
        }
    }

    POP3Client::POP3Client(const String& host, uint16_t port, const String& user,
                           const String& password)
        : SocketClient(host, port), user(user), password(password)
    {
    }

    POP3Client::~POP3Client()
    {
        close();
    }

    int32_t POP3Client::failWith(const wchar_t* key)
    {
        errorKey = key;
        DebugLog::write(L"POP3: mail check failed (%s)\r\n", key);
        return -1;
    }

    String POP3Client::exchange(const String& text)
    {
        // A failed send gives an empty string, so callers need only test the reply: it neither
        // holds +OK nor passes isReply.
        if (!sendText(text, false))
            return String();
        return readLine();
    }

    int32_t POP3Client::checkMail(SCList<String>& knownIds)
    {
        TRACE_HERE();
        if (!isConnected())
            return failWith(L"CouldNotConnect");
        if (user.isEmpty() || password.isEmpty())
            return failWith(L"EmptyUserOrPass");
        // Checked before anything is sent; never logged.
        if (!isSafeArgument(user))
            return failWith(L"WrongUsername");
        if (!isSafeArgument(password))
            return failWith(L"WrongPassword");

        String greeting = readLine();
        int32_t open = greeting.findCStr(L"<", 0);
        int32_t end = open >= 0 ? greeting.findCStr(L">", open) : -1;
        if (end > open && open >= 0) {
            // substring takes the length, then the start. For "+OK ready <1.2@h>" open is 10 and
            // end 16, so 7 characters from 10 give "<1.2@h>"; APOP's digest covers the brackets
            // too, and the password itself is not sent.
            String timestamp = greeting.substring(end - open + 1, open, false);
            String digest = md5Hex(timestamp.concatString(password));
            String line(L"APOP ");
            line.append(user).addText(L" ").append(digest).addText(L"\r\n");
            if (!holds(exchange(line), L"+OK"))
                return failWith(L"WrongUserOrPass");
        } else {
            String line(L"USER ");
            line.append(user).addText(L"\r\n");
            if (!holds(exchange(line), L"+OK"))
                return failWith(L"WrongUsername");
            line = L"PASS ";
            line.append(password).addText(L"\r\n");
            if (!holds(exchange(line), L"+OK"))
                return failWith(L"WrongPassword");
        }

        // "+OK count size": the count lies between "+OK " and the next space.
        String stat = exchange(String(L"STAT\r\n"));
        int32_t ok = stat.findCStr(L"+OK ", 0);
        // Searched from 4, past the space of "+OK ". For "+OK 2 320" ok is 0 and space 5, so one
        // character from 4 gives the count 2.
        int32_t space = stat.findCStr(L" ", 4);
        if (ok < 0 || space < 0 || space < ok + 4)
            return failWith(L"WrongAnswerFromServer");
        int32_t count = stat.substring(space - (ok + 4), ok + 4, false).toInt();
        if (count < 0)
            return failWith(L"WrongAnswerFromServer");

        // Every message is taken as new at first; each id found in knownIds takes one off.
        int32_t fresh = count;
        SCList<String> ids;
        for (int32_t i = 1; i <= count; ++i) {
            String request;
            request.format(L"UIDL %i\r\n", i);
            String reply = exchange(request);
            // An empty or foreign line means the connection broke off: keep the old list.
            if (!isReply(reply))
                return failWith(L"WrongAnswerFromServer");
            int32_t mark = reply.findCStr(L"+OK ", 0);
            // A message answered with -ERR is passed over: it adds no id and stays in the fresh
            // count.
            if (mark < 0)
                continue;
            int32_t idSpace = reply.findCStr(L" ", mark + 4);
            // For "+OK 1 abc" and its line end, idSpace is 5 and lineEnd 9, so 4 characters from 6
            // give "abc" with the carriage return. Stored ids carry it too, which keeps the
            // comparison below exact.
            int32_t lineEnd = idSpace >= 0 ? reply.findCStr(L"\r\n", idSpace) : -1;
            if (idSpace < 0 || lineEnd < 0)
                continue;
            // The id keeps the carriage return that ends it.
            String* id =
                new (std::nothrow) String(reply.substring(lineEnd - idSpace, idSpace + 1, false));
            if (!id || !ids.append(id)) {
                // Serves both failures, as deleting null does nothing.
                delete id;
                continue;
            }
            for (SCList<String>::Node* node = knownIds.getHead(); node; node = node->next) {
                if (stringsEqual(*node->element, *id)) {
                    --fresh;
                    // One match is enough: a duplicate in knownIds must not take off a second
                    // message.
                    break;
                }
            }
        }

        knownIds.clear(true);
        for (SCList<String>::Node* node = ids.getHead(); node; node = node->next) {
            String* copy = new (std::nothrow) String(*node->element);
            if (copy && !knownIds.append(copy))
                delete copy;
        }
        errorKey = String();
        return fresh;
    }
}
