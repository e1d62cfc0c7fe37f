// Owning doubly linked list of pointers. The list deletes its elements when it is cleared
// with deletion, when deleteAll runs and when it is destroyed.
#pragma once

#include <new>

template<class T>
class SCList
{
public:
    struct Node
    {
        T* element;
        Node* next;
        Node* previous;
        SCList* list;

        // Takes the node out of its list and frees it; returns the element, not destroyed.
        T* unlink() { return list ? list->unlinkNode(this) : nullptr; }
        // Takes the node out of its list. With deleteItem the element is deleted and null
        // returned, else the element is returned. Null for a node of no list.
        T* remove(bool deleteItem)
        {
            if (!list)
                return nullptr;
            T* item = list->unlinkNode(this);
            if (deleteItem) {
                delete item;
                return nullptr;
            }
            return item;
        }
    };

    SCList() : head(nullptr), tail(nullptr), count(0) {}
    ~SCList() { clear(true); }
    SCList(const SCList&) = delete;
    SCList& operator=(const SCList&) = delete;

    // New node after the tail; null when out of memory.
    Node* append(T* item)
    {
        Node* node = new (std::nothrow) Node{item, nullptr, tail, this};
        if (!node)
            return nullptr;
        if (tail)
            tail->next = node;
        else
            head = node;
        tail = node;
        ++count;
        return node;
    }

    // New node before the head; null when out of memory.
    Node* prepend(T* item)
    {
        Node* node = new (std::nothrow) Node{item, head, nullptr, this};
        if (!node)
            return nullptr;
        if (head)
            head->previous = node;
        else
            tail = node;
        head = node;
        ++count;
        return node;
    }

    Node* getHead() const { return head; }
    Node* getTail() const { return tail; }
    // Address of the element count.
    const int* getCountRef() const { return &count; }

    // Frees every node, deleting each element first when deleteItems is set.
    void clear(bool deleteItems)
    {
        if (!head)
            return;
        Node* node = head;
        head = tail = nullptr;
        count = 0;
        while (node) {
            Node* next = node->next;
            if (deleteItems)
                delete node->element;
            delete node;
            node = next;
        }
    }

    void deleteAll() { clear(true); }

    // For lists of plain records: frees every record and node. The records are freed with
    // delete, which for a plain record runs no code besides the free.
    void freeAll() { clear(true); }
    void releaseAll() { clear(true); }

private:
    T* unlinkNode(Node* node)
    {
        Node* p = node->previous;
        Node* n = node->next;
        if (p)
            p->next = n;
        else
            head = n;
        if (n)
            n->previous = p;
        else
            tail = p;
        T* item = node->element;
        delete node;
        --count;
        return item;
    }

    Node* head;
    Node* tail;
    int count;
};
