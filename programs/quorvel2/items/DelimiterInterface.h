// The filter through which a virtual space asks a function instance (a tray, an accumulation)
// which items of a folder it lists.
#pragma once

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
};
