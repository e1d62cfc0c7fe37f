// The package lists of the decoration and design managers kept in line with their folders.
#pragma once

#include "core/Directory.h"
#include "core/SCList.h"
#include "core/String.h"

namespace PackageFolder
{
    // Appends a package for every file of the folder whose extension, lowered, is extension;
    // with createIfMissing a folder that cannot be listed is created.
    template<class P>
    void list(SCList<P>& packages, const String& folder, const wchar_t* extension, bool createIfMissing)
    {
        Directory directory(folder, createIfMissing);
        for (SCList<FileInfo>::Node* f = directory.getFiles().getHead(); f; f = f->next)
            if (f->element->name.hasExtension(extension))
                packages.append(new P(folder.concatText(L"\\").concatString(f->element->name)));
    }

    // Marks the packages whose file is in the folder present (exact names) and appends a
    // present package for every file that has none; the others are left unmarked.
    template<class P>
    void markAndAdd(SCList<P>& packages, const String& folder, const wchar_t* extension)
    {
        Directory directory(folder, false);
        for (typename SCList<P>::Node* p = packages.getHead(); p; p = p->next)
            p->element->setPresent(0);
        for (SCList<FileInfo>::Node* f = directory.getFiles().getHead(); f; f = f->next) {
            if (!f->element->name.hasExtension(extension))
                continue;
            String packageName(f->element->name);
            packageName.stripExtension();
            P* found = nullptr;
            for (typename SCList<P>::Node* p = packages.getHead(); p && !found; p = p->next)
                if (stringsEqual(p->element->getName(), packageName))
                    found = p->element;
            if (!found) {
                found = new P(folder.concatText(L"\\").concatString(f->element->name));
                packages.append(found);
            }
            found->setPresent(1);
        }
    }

    // A file keeps the package of its exact name or gets a new one; a package whose file has
    // gone loses its instances, then is deleted.
    template<class P>
    void rescan(SCList<P>& packages, const String& folder, const wchar_t* extension)
    {
        markAndAdd(packages, folder, extension);
        for (typename SCList<P>::Node* p = packages.getHead(); p;) {
            typename SCList<P>::Node* next = p->next;
            if (!p->element->getPresent()) {
                p->element->delInstances();
                p->remove(true);
            }
            p = next;
        }
    }
}
