// The weather replies' JSON reader: one pass in place over the UTF-16 text, zeros written
// at the ends of names and values, never a step past the terminating zero.
#include "online/LocalWeather.h"

#include <new>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

// Builds a tree of name/value nodes from JSON text by recursive descent. level scans the members
// of one object, member reads a name and its value, and object and array go one step deeper; each
// returns the character it stopped on, and the caller continues behind it. finished ends all
// levels at once, while levelEnd ends just one. The Json constructor lets the nodes point into the
// caller's text during the pass, then copies the part read and has moveTexts redirect them; parse
// leaves borrow off. find and findAll search the finished tree one level at a time.
struct LocalWeather::Json::Reader
{
    // A zero was met (or the nesting went too deep): every level stops.
    bool finished = false;
    // A plain value ended at a closing brace, which also ends the level it belongs to.
    bool levelEnd = false;
    // The nodes' texts point into the text being read (moved to their own copy later)
    // instead of being copied one by one.
    bool borrow = false;

    wchar_t* level(wchar_t* p, SCList<Node>& list, int depth);
    wchar_t* member(wchar_t* p, SCList<Node>& list, int depth);
    wchar_t* object(wchar_t* p, const wchar_t* name, int nameLength, SCList<Node>& list, int depth);
    wchar_t* array(wchar_t* p, const wchar_t* name, int nameLength, SCList<Node>& list, int depth);

    Node* append(SCList<Node>& list, const wchar_t* name, int nameLength, const wchar_t* value, int valueLength);
};

LocalWeather::Json::Node* LocalWeather::Json::Reader::append(SCList<Node>& list, const wchar_t* name,
                                                             int nameLength, const wchar_t* value,
                                                             int valueLength)
{
    Node* node = new (std::nothrow) Node;
    if (!node)
        return nullptr;
    // With borrow set the String points into the text, so member has to write the zero behind a
    // name or value before it gets here.
    node->name = String(name, nameLength, borrow, false);
    if (valueLength > 0)
        node->value = String(value, valueLength, borrow, false);
    if (!list.append(node)) {
        delete node;
        return nullptr;
    }
    return node;
}

wchar_t* LocalWeather::Json::Reader::level(wchar_t* p, SCList<Node>& list, int depth)
{
    for (;;) {
        const wchar_t c = *p;
        if (c == 0) {
            finished = true;
            return p;
        }
        // Ends a nested object at its brace; the enclosing reader steps over it.
        if (c == L'}')
            return p;
        if (c == L'"') {
            p = member(p, list, depth);
            if (finished)
                return p;
            // The brace that ended the plain value has been overwritten with a zero, so this level
            // cannot see it and learns of it by the flag. In {"a":{"b":1},"c":2} this ends the
            // level of "b", and the outer level goes on to "c".
            if (levelEnd) {
                levelEnd = false;
                return p;
            }
        }
        // Steps over whatever member stopped on, which may be a zero it wrote itself and must not
        // be taken for the end of the text. Commas, blanks and opening braces are skipped here
        // too.
        ++p;
    }
}

wchar_t* LocalWeather::Json::Reader::member(wchar_t* p, SCList<Node>& list, int depth)
{
    wchar_t* name = p + 1;
    wchar_t* q = name;
    while (*q != L'"') {
        if (*q == 0) {
            finished = true;
            return q;
        }
        ++q;
    }
    *q = 0;
    const int nameLength = int(q - name);
    ++q;
    while (*q != L':') {
        if (*q == 0) {
            finished = true;
            return q;
        }
        ++q;
    }
    ++q;
    // An unquoted value starts right behind the colon, leading blanks included; the number
    // conversions skip those. For a quoted value the start moves behind the quote.
    wchar_t* value = q;
    bool quoted = false;
    for (;; ++q) {
        const wchar_t c = *q;
        switch (c) {
        case 0:
            // A value cut off by the end of the text gets no node.
            finished = true;
            return q;
        case L'"':
            if (quoted) {
                *q = 0;
                append(list, name, nameLength, value, int(q - value));
                return q;
            }
            quoted = true;
            value = q + 1;
            break;
        case L',':
            if (!quoted) {
                *q = 0;
                append(list, name, nameLength, value, int(q - value));
                return q;
            }
            // Inside quotes a comma belongs to the value, as does a closing brace below.
            break;
        case L'}':
            if (!quoted) {
                *q = 0;
                append(list, name, nameLength, value, int(q - value));
                levelEnd = true;
                return q;
            }
            break;
        case L'[':
            return array(q + 1, name, nameLength, list, depth);
        case L'{':
            return object(q + 1, name, nameLength, list, depth);
        default:
            break;
        }
    }
}

wchar_t* LocalWeather::Json::Reader::object(wchar_t* p, const wchar_t* name, int nameLength, SCList<Node>& list,
                                            int depth)
{
    // Too deep: the reading ends here, as at a zero, and the member gets no node.
    if (depth >= maxDepth) {
        finished = true;
        // p is already past the opening brace, so p - 1 names the last character read. The
        // constructor sizes its copy by this position.
        return p - 1;
    }
    Node* node = append(list, name, nameLength, nullptr, 0);
    // Without a node there is no list for the inner members, so lack of memory ends the reading
    // here. A plain member that gets no memory is merely left out.
    if (!node) {
        finished = true;
        return p - 1;
    }
    return level(p, node->children, depth + 1);
}

wchar_t* LocalWeather::Json::Reader::array(wchar_t* p, const wchar_t* name, int nameLength, SCList<Node>& list,
                                           int depth)
{
    for (;; ++p) {
        const wchar_t c = *p;
        if (c == 0) {
            finished = true;
            return p;
        }
        if (c == L']')
            return p;
        if (c == L'{') {
            // Comes back on the element's closing brace or on the zero written over it. The loop's
            // ++p passes that character before the test for 0, so the next element is still found.
            p = object(p + 1, name, nameLength, list, depth);
            if (finished)
                return p;
        }
    }
}

LocalWeather::Json::Json(wchar_t* text) : texts(nullptr)
{
    if (!text)
        return;
    Reader reader;
    reader.borrow = true;
    // {"a":1} stops at index 6, where the brace became the zero behind "1". The count of 7
    // includes that zero, so the last text stays terminated in the copy.
    const wchar_t* end = reader.level(text, nodes, 1);
    // Every name and value lies before the position where the reading stopped.
    const size_t count = size_t(end - text) + 1;
    texts = static_cast<wchar_t*>(malloc(count * sizeof(wchar_t)));
    // The nodes still point into the caller's text, which need not outlive this call, so they
    // cannot be kept.
    if (!texts) {
        nodes.deleteAll();
        return;
    }
    memcpy(texts, text, count * sizeof(wchar_t));
    moveTexts(nodes, text, count, texts);
}

LocalWeather::Json::~Json()
{
    // The nodes' texts point into the block, so the nodes go first.
    nodes.deleteAll();
    free(texts);
}

void LocalWeather::Json::moveTexts(SCList<Node>& list, const wchar_t* from, size_t count, wchar_t* to)
{
    for (SCList<Node>::Node* at = list.getHead(); at; at = at->next) {
        Node& node = *at->element;
        for (String* text : {&node.name, &node.value}) {
            const wchar_t* units = text->getText();
            // A value that was never set does not point into the text read and stays as it is. The
            // others keep their offset: from + 5 becomes to + 5.
            if (units >= from && units < from + count)
                *text = String(to + (units - from), text->getLength(), true, false);
        }
        moveTexts(node.children, from, count, to);
    }
}

wchar_t* LocalWeather::Json::parse(wchar_t* position, SCList<Node>& list, int depth)
{
    Reader reader;
    return reader.level(position, list, depth);
}

const LocalWeather::Json::Node* LocalWeather::Json::find(const wchar_t* name, const SCList<Node>& list)
{
    const size_t length = wcslen(name);
    for (const SCList<Node>::Node* at = list.getHead(); at; at = at->next) {
        const String& own = at->element->name;
        // Comparing lengths first keeps "temp" from matching "temp_min" and keeps wmemcmp within
        // both texts.
        if (size_t(own.getLength()) == length && wmemcmp(own.getText(), name, length) == 0)
            return at->element;
    }
    return nullptr;
}

LocalWeather::Json::Results& LocalWeather::Json::findAll(Results& result, const wchar_t* name,
                                                         const SCList<Node>& list)
{
    const size_t length = wcslen(name);
    // The pointers collected are the list's own nodes, so a result must not be used after the list
    // or its Json is gone.
    for (const SCList<Node>::Node* at = list.getHead(); at; at = at->next) {
        const String& own = at->element->name;
        if (size_t(own.getLength()) == length && wmemcmp(own.getText(), name, length) == 0)
            result.push_back(at->element);
    }
    return result;
}
