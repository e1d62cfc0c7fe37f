// One shell folder (an IShellFolder, the desktop unless bound elsewhere): names,
// attributes and icons of its items, and enumeration through a callback interface.
// The thread must have initialised COM.
#pragma once

#include <windows.h>
#include <shlobj.h>

class ItemIDList;

class ShellFolder
{
public:
    // Implemented by the users of folder enumeration (the folder model of the desktop).
    class EnumMethod
    {
    public:
        virtual ~EnumMethod() {}
        // One enumerated item, relative to the folder. The receiver may take the list
        // (move it out); what it leaves is freed after the call.
        virtual void onItem(ItemIDList& item, void* parameter) = 0;
        // Filter of ShellFolder::count; every item by default.
        virtual bool accept(const ItemIDList& item);

        // Set to the caller's context by ShellFolder::enumerate before it walks.
        INT_PTR enumContext = 0;
    };

    // Holds the desktop folder (empty when it cannot be had).
    ShellFolder();
    // Copies share the interface (one reference each); a move hands it over.
    ShellFolder(const ShellFolder& other);
    ShellFolder(ShellFolder&& other) noexcept;
    ShellFolder& operator=(const ShellFolder& other);
    ShellFolder& operator=(ShellFolder&& other) noexcept;
    virtual ~ShellFolder();

    // The folder of a list; empty when the bind fails.
    static ShellFolder fromItemIDList(const ItemIDList& folder);

    // Releases the own interface, then shares other's.
    void assign(const ShellFolder& other);
    // Releases, then binds to the folder of the list; the bind's HRESULT.
    HRESULT bind(const ItemIDList& folder);
    // Releases, then holds the desktop folder; false when it cannot be had.
    bool reset();
    // Releases and clears.
    void release();
    bool isEmpty() const { return shellFolder == nullptr; }
    // The interface, borrowed; null when empty.
    IShellFolder* getInterface() const { return shellFolder; }

    // The folder's name of a child (an empty child names the folder itself) into buffer
    // (ItemIDList::nameSize units); returns the buffer. When the folder is empty or the
    // shell fails: a shared empty text, and the buffer is left as it was.
    const wchar_t* displayNameOf(const ItemIDList& child, DWORD flags, wchar_t* buffer) const;
    // The SFGAO attributes of the asked mask that the child has; 0 when the folder or
    // child is empty or the shell fails.
    ULONG getAttributesOf(const ItemIDList& child, ULONG mask) const;
    // The child's index in the system image list through IShellIcon; -1 when the folder
    // or child is empty, the folder has no IShellIcon or the call fails.
    int getIconIndex(const ItemIDList& child) const;

    // SHCONTF flags of the desktop's folder model: folders and non-folders, plus hidden
    // items when they are shown.
    static DWORD itemFlags(bool includeHidden);
    // Sets method.enumContext to context, then hands each item of the folder (SHCONTF
    // flags) to method.onItem with parameter. Nothing more for an empty folder or when
    // the shell cannot enumerate it.
    void enumerate(EnumMethod& method, DWORD flags, void* parameter, INT_PTR context) const;
    // Items that filter accepts (all items without a filter); 0 for an empty folder or
    // when the shell cannot enumerate it.
    int count(DWORD flags, EnumMethod* filter) const;

private:
    friend class ItemIDList;

    IShellFolder* shellFolder;
};
