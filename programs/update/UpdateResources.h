// Resource and control ids of the updater, shared by update.rc and the sources.
#pragma once

#define IDD_UPDATE 144

#define IDC_PROGRESS 1008
#define IDC_START 1009
#define IDC_INSTALLED_VALUE 1010
#define IDC_AVAILABLE_VALUE 1011
#define IDC_AVAILABLE_LABEL 1012
#define IDC_STATUS 1013
#define IDC_INSTALLED_LABEL 1155

// Language packs (RCDATA): the engine's common texts of each language.
#define IDR_LANGUAGE_GERMAN 106
#define IDR_LANGUAGE_ENGLISH 108
