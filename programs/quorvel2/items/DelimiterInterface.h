// The filter through which a virtual space asks a function instance (a tray, an accumulation)
// which items of a folder it lists.
#pragma once

class Decoration;
class FolderManager;
class ItemIDList;

class DelimiterInterface
{
public:
    virtual ~DelimiterInterface() {}
    // True when the space lists the item; key: a tray's slot sub-entity, or the accumulation's
    // decoration.
    virtual bool accepts(const ItemIDList& item, void* key) = 0;
    // True when the filter applies to the space's folder.
    virtual bool appliesToFolder(const FolderManager& folder) { (void)folder; return true; }
    virtual bool isTray() const { return false; }
    virtual bool isAccumulation() const { return false; }
    // Items dragged out of the space into the room leave the tray slot key or the
    // accumulation; 0 when nothing was done.
    virtual int takeOut(const ItemIDList* items, int count, void* key)
    {
        (void)items, (void)count, (void)key;
        return 0;
    }
    // Items dropped onto the space's own panel or pasted into it; 0 when refused.
    virtual int dropInto(const ItemIDList* items, int count, void* key)
    {
        (void)items, (void)count, (void)key;
        return 0;
    }
    // The decoration that holds the tray or the accumulation.
    virtual Decoration* getDecoration() const { return nullptr; }
};
