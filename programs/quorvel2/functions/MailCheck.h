// The e-mail notifier kind's definition: no settings in the package (its accounts belong to
// each placed decoration); it knows the decoration editor's preview instance.
#pragma once

#include "functions/Definitions.h"

class DecoManager::Functions::MailCheck : public EmptyDefinition
{
public:
    class Instance;
    class Account;

    explicit MailCheck(Functions* block) : EmptyDefinition(block), preview(nullptr) {}

    // The editor's preview instance (made without a decoration), or null.
    Instance* getPreview() const { return preview; }
    void setPreview(Instance* instance) { preview = instance; }

private:
    Instance* preview;
};
