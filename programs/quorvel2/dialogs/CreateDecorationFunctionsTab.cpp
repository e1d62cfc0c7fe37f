// The decoration editor's Functions page: the block's switches, the kinds on the page, the
// variation packages, and the switches of every kind with its preview instance.
#include "dialogs/CreateDecoration.h"
#include "dialogs/CreateDecorationPageTools.h"

#include "decorations/FunctionManager.h"
#include "functions/AccumulationInstance.h"
#include "functions/ButterfliesInstance.h"
#include "functions/CamFocus.h"
#include "functions/ChristmasBallsInstance.h"
#include "functions/ClockInstance.h"
#include "functions/FireInstance.h"
#include "functions/IconProjectionInstance.h"
#include "functions/LabelInstance.h"
#include "functions/PortalInstance.h"
#include "functions/RecycleBinInstance.h"
#include "functions/SnowInstance.h"
#include "functions/StickyNoteInstance.h"
#include "functions/TeddyBearInstance.h"
#include "functions/TicTacToeInstance.h"
#include "functions/TranslateBoxInstance.h"
#include "functions/TrayInstance.h"
#include "functions/URLInstance.h"
#include "functions/WallpaperInstance.h"
#include "functions/WebRadio.h"

#include "resources/CamFocusResources.h"
#include "resources/CreateDecorationResources.h"
#include "resources/FireResources.h"
#include "resources/LabelResources.h"
#include "resources/TrayResources.h"

#include "core/CrashTrace.h"
#include "core/DynArray.h"

// Carries the check boxes of a page into a package's function settings and keeps at most one live
// instance per kind in previews. At WM_INITDIALOG the boxes are filled from the package; from then
// on the boxes lead, and applyFunctionsPage reads them all back and calls enableKind for each kind
// on the page. enableKind switches the definition on before it makes the instance, and makes the
// definition forget the instance before deleting it. The variation list holds only names:
// getSelectedVariation turns the marked name back into a package, and takeVariation stores it in
// the block and in the editor.
TRACE_FILE(L"dialogs/CreateDecorationFunctionsTab.cpp");

using namespace CreateDecorationPage;

namespace {

typedef DecoManager::Functions F;

// What is cleared before a preview instance goes.
enum Reset { resetNone, resetSelection, resetFull };

Reset resetOf(F::Kind kind)
{
    // Read by enableKind when a kind is switched off. A kind not named here gets the full reset,
    // so a newly added kind loses the selection and all three handle targets until it is given a
    // lighter case. For example F::Clock clears nothing, while F::Label clears both the selection
    // and the handles.
    switch (kind) {
    case F::Tray:
    case F::Snow:
    case F::Clock:
    case F::RecycleBin:
        return resetNone;
    case F::MailCheck:
    case F::Weather:
        return resetSelection;
    default:
        return resetFull;
    }
}

// The kinds with a preview in the order the editor makes them when it opens.
const F::Kind previewOrder[] = {F::Label,         F::Clock,        F::Snow,         F::StickyNote, F::Wallpaper,
                                F::Zozazodor,     F::URL,          F::RecycleBin,   F::Butterflies,
                                F::ChristmasBalls, F::TeddyBear,   F::IconProjection, F::Tray,   F::TranslateBox,
                                F::Accumulation,  F::Fire,         F::Portal,       F::WebRadio,   F::MailCheck,
                                F::Weather,       F::TicTacToe};

// The kinds' check boxes on the page, in the order they are applied.
struct PageKind
{
    int box;
    F::Kind kind;
};
// Serves both directions: WM_INITDIALOG sets each box from whether the definition exists, and
// applyFunctionsPage hands each box to enableKind. A kind added here also needs its box id in the
// WM_COMMAND list of functionsPageProc, or a click on it is not applied until another box is
// clicked.
const PageKind pageKinds[] = {{IDC_FUNC_LABEL, F::Label},   {IDC_FUNC_TRANSLATEBOX, F::TranslateBox},
                              {IDC_FUNC_ACCUMULATION, F::Accumulation}, {IDC_FUNC_FIRE, F::Fire},
                              {IDC_FUNC_PORTAL, F::Portal}, {IDC_FUNC_CAMFOCUS, F::CamFocus},
                              {IDC_FUNC_TRAY, F::Tray}};

// The block's switches on the page, in the order they are read.
struct PageSwitch
{
    int box;
    // A pointer to member, so that one loop can write any of these fields of a block and another
    // can read them, with no code per switch.
    int32_t F::*field;
};
// The fields hold 1 or 0. F::style is the switch for variations: while it is 0 fillVariationList
// does nothing and the name, class and list items are greyed.
const PageSwitch pageSwitches[] = {{IDC_FUNC_RESIZE, &F::Resize},           {IDC_FUNC_FIX, &F::Fix},
                                   {IDC_FUNC_PIN, &F::Pin},                 {IDC_FUNC_AUTOLIFT, &F::AutoLiftObjs},
                                   {IDC_FUNC_VARIATIONS, &F::style},        {IDC_FUNC_LIGHTPOWER, &F::LightChangePower},
                                   {IDC_FUNC_DIMMING, &F::LightDimming}};

// Run at WM_INITDIALOG and again at languageChanged. An item whose text depends on the language
// has to be set here to follow a change while the page is open.
void setPageTexts(HWND page)
{
    setItemText(page, IDC_FUNC_GENERAL, L"General");
    setItemText(page, IDC_FUNC_RESIZE, L"Resize");
    setItemText(page, IDC_FUNC_FIX, L"Fix");
    setItemText(page, IDC_FUNC_PIN, L"Pin");
    setItemText(page, IDC_FUNC_LABEL, L"Label");
    setItemText(page, IDC_FUNC_LABEL_OPTIONS, L"Options");
    setItemText(page, IDC_FUNC_TRANSLATEBOX, L"RotationFreeMove");
    setItemText(page, IDC_FUNC_CAMFOCUS, L"CamFocus");
    setItemText(page, IDC_FUNC_CAMFOCUS_OPTIONS, L"Options");
    setItemText(page, IDC_FUNC_TRAY, L"Tray");
    setItemText(page, IDC_FUNC_TRAY_OPTIONS, L"Options");
    setItemText(page, IDC_FUNC_ACCUMULATION, L"Accumulation");
    setItemText(page, IDC_FUNC_PORTAL, L"RoomPortal");
    setItemText(page, IDC_FUNC_AUTOLIFT, L"AutoLiftObjects");
    setItemText(page, IDC_FUNC_LIGHT_GROUP, L"Light");
    setItemText(page, IDC_FUNC_LIGHTPOWER, L"ChangeLightPower");
    setItemText(page, IDC_FUNC_DIMMING, L"Dimming");
    setItemText(page, IDC_FUNC_FIRE, L"Fire");
    setItemText(page, IDC_FUNC_FIRE_OPTIONS, L"Options");
    setItemText(page, IDC_FUNC_VARIATIONS_GROUP, L"AddVariations");
    setItemText(page, IDC_FUNC_VARIATIONS, L"Activate");
    setItemText(page, IDC_FUNC_MENUNAME_LABEL, L"MenuName", L":");
    setItemText(page, IDC_FUNC_CLASS_LABEL, L"ClassName", L":");
    setItemText(page, IDC_FUNC_SPECIAL, L"Special");
    setItemText(page, IDC_FUNC_SYSTEM, L"System");
    setItemText(page, IDC_FUNC_GAME, L"Game");
}

// The text of an edit, at most 259 characters.
String editText(HWND page, int id)
{
    // Zeroed beforehand, so a failed read gives an empty text. GetDlgItemTextW counts the
    // terminator in the 260 and cuts a longer text: 300 typed characters come back as the first
    // 259.
    wchar_t text[260] = {};
    GetDlgItemTextW(page, id, text, 260);
    return String(text);
}

} // namespace

// Decides which way enableKind takes. For a false answer it only switches the definition; for a
// true one it also makes and deletes an instance. The default case does the range check, so -1 and
// F::kindCount give false. A kind answered with true needs a case in makePreview, or it would be
// switched on without an instance.
bool Dialog::CreateDecoration::hasPreview(FunctionKind kind)
{
    switch (kind) {
    // The online kinds bring their previews with their own dialogs; until then they only
    // switch their definitions.
    case F::Zozazodor:
    case F::MailCheck:
    case F::Weather:
    case F::CamFocus:
    case F::Basketball:
    case F::DazeZoda:
    case F::Morris:
    case F::FilenameLabel:
        return false;
    default:
        return kind >= 0 && kind < F::kindCount;
    }
}

// Null for a kind out of range as well as for one without an instance at the moment. The caller
// must not keep the pointer across enableKind or deletePreviews, which delete the instance.
FuncInstInterface* Dialog::CreateDecoration::getPreviewInstance(FunctionKind kind) const
{
    return kind >= 0 && kind < F::kindCount ? previews[kind] : nullptr;
}

namespace {

// The kind's preview instance for the definition, with its step after creation; null when
// it cannot be made.
FuncInstInterface* makePreview(F::Kind kind, F::Definition& d, D3D::Device::SwapChain* view, EnvMap* envMap,
                               const bbox3d* snowArea)
{
    // The casts trust the kind, so d must be the definition that getDefinition returned for this
    // same kind. The word class is needed in them because F::Label on its own names the constant
    // of the enumeration, which hides the class of the same name; before :: only types are looked
    // up, so F::Label::Instance works without it.
    switch (kind) {
    case F::Label: {
        F::Label::Instance* label =
            F::Label::Instance::create(static_cast<class DecoManager::Functions::Label&>(d), view, nullptr, nullptr);
        // Creation can fail, so the steps after it run only on an instance that exists, and null
        // is passed on to enableKind.
        if (label)
            label->setText(L"Test");
        return label;
    }
    case F::TranslateBox:
        return F::TranslateBox::Instance::create(static_cast<class DecoManager::Functions::TranslateBox&>(d), nullptr);
    case F::Accumulation:
        return F::Accumulation::Instance::create(static_cast<class DecoManager::Functions::Accumulation&>(d), nullptr);
    case F::Fire:
        return F::Fire::Instance::create(static_cast<class DecoManager::Functions::Fire&>(d), view, nullptr);
    case F::Portal:
        return F::Portal::Instance::create(static_cast<class DecoManager::Functions::Portal&>(d), nullptr, nullptr);
    case F::Tray:
        return F::Tray::Instance::create(static_cast<class DecoManager::Functions::Tray&>(d), nullptr, nullptr);
    case F::Snow: {
        F::Snow::Instance* snow = F::Snow::Instance::create(static_cast<class DecoManager::Functions::Snow&>(d), view,
                                                            nullptr, snowArea, nullptr, F::Snow::Instance::fallPreview);
        if (snow)
            snow->setSnow(true);
        return snow;
    }
    case F::Clock:
        return F::Clock::Instance::create(static_cast<class DecoManager::Functions::Clock&>(d), view, nullptr, nullptr);
    case F::StickyNote: {
        F::StickyNote::Instance* note = F::StickyNote::Instance::create(
            static_cast<class DecoManager::Functions::StickyNote&>(d), view, nullptr, nullptr);
        if (note) {
            note->setTitle(L"Test");
            note->setBody(L"Test");
        }
        return note;
    }
    case F::Wallpaper:
        return F::Wallpaper::Instance::create(static_cast<class DecoManager::Functions::Wallpaper&>(d), view, nullptr,
                                              nullptr);
    case F::URL:
        return F::URL::Instance::create(static_cast<class DecoManager::Functions::URL&>(d), view, nullptr, nullptr);
    case F::Butterflies:
        return F::Butterflies::Instance::create(static_cast<class DecoManager::Functions::Butterflies&>(d), view,
                                                nullptr);
    case F::ChristmasBalls:
        return F::ChristmasBalls::Instance::create(static_cast<class DecoManager::Functions::ChristmasBalls&>(d), view,
                                                   envMap, nullptr);
    case F::TeddyBear:
        return F::TeddyBear::Instance::create(static_cast<class DecoManager::Functions::TeddyBear&>(d), view, nullptr,
                                              true);
    case F::IconProjection:
        return F::IconProjection::Instance::create(static_cast<class DecoManager::Functions::IconProjection&>(d), view,
                                                   nullptr);
    case F::RecycleBin:
        return F::RecycleBin::Instance::create(static_cast<class DecoManager::Functions::RecycleBin&>(d), nullptr);
    case F::TicTacToe:
        return F::TicTacToe::Instance::create(static_cast<class DecoManager::Functions::TicTacToe&>(d), view, nullptr);
    case F::WebRadio: {
        // The radio's instance lives above this folder: made through its maker, without a
        // decoration it is the preview and tells its definition itself.
        const FunctionManager::MakeArgs args = {view, nullptr, nullptr, envMap, nullptr};
        // An empty slot gives null. enableKind then leaves the definition on with no instance in
        // previews, which is the state its switch-off branch for the radio looks for.
        return FunctionManager::makers[kind] ? FunctionManager::makers[kind](d, args) : nullptr;
    }
    default:
        return nullptr;
    }
}

// The definition is told of its preview instance (null: it forgets it).
void tellDefinition(F::Kind kind, F::Definition& d, FuncInstInterface* instance)
{
    // The kinds take their instance under different names, some by a method and some by a plain
    // field, and this switch hides that. A static_cast of null stays null, so the same line
    // registers an instance and removes it. The kind must match the definition, as in makePreview.
    // A kind whose definition keeps a pointer to its instance needs a case here, or the pointer
    // would outlive the deleted instance.
    switch (kind) {
    case F::Label:
        static_cast<class DecoManager::Functions::Label&>(d).setEditorInstance(
            static_cast<F::Label::Instance*>(instance));
        break;
    case F::TranslateBox:
        static_cast<class DecoManager::Functions::TranslateBox&>(d).setEditorInstance(
            static_cast<F::TranslateBox::Instance*>(instance));
        break;
    case F::Accumulation:
        static_cast<class DecoManager::Functions::Accumulation&>(d).setEditorInstance(
            static_cast<F::Accumulation::Instance*>(instance));
        break;
    case F::Fire:
        static_cast<class DecoManager::Functions::Fire&>(d).preview = static_cast<F::Fire::Instance*>(instance);
        break;
    case F::Tray:
        static_cast<class DecoManager::Functions::Tray&>(d).setEditorInstance(static_cast<F::Tray::Instance*>(instance));
        break;
    case F::Snow:
        static_cast<class DecoManager::Functions::Snow&>(d).preview = static_cast<F::Snow::Instance*>(instance);
        break;
    case F::Clock:
        static_cast<class DecoManager::Functions::Clock&>(d).setPreviewInstance(
            static_cast<F::Clock::Instance*>(instance));
        break;
    case F::StickyNote:
        static_cast<class DecoManager::Functions::StickyNote&>(d).attachPreview(
            static_cast<F::StickyNote::Instance*>(instance));
        break;
    case F::Wallpaper:
        static_cast<class DecoManager::Functions::Wallpaper&>(d).attachPreview(
            static_cast<F::Wallpaper::Instance*>(instance));
        break;
    case F::URL:
        static_cast<class DecoManager::Functions::URL&>(d).setEditorInstance(static_cast<F::URL::Instance*>(instance));
        break;
    case F::ChristmasBalls:
        static_cast<class DecoManager::Functions::ChristmasBalls&>(d).registerPreview(
            static_cast<F::ChristmasBalls::Instance*>(instance));
        break;
    case F::TeddyBear:
        static_cast<class DecoManager::Functions::TeddyBear&>(d).preview =
            static_cast<F::TeddyBear::Instance*>(instance);
        break;
    case F::IconProjection:
        static_cast<class DecoManager::Functions::IconProjection&>(d).setEditorInstance(
            static_cast<F::IconProjection::Instance*>(instance));
        break;
    case F::RecycleBin:
        static_cast<class DecoManager::Functions::RecycleBin&>(d).setEditorInstance(
            static_cast<F::RecycleBin::Instance*>(instance));
        break;
    case F::TicTacToe:
        static_cast<class DecoManager::Functions::TicTacToe&>(d).attachPreview(
            static_cast<F::TicTacToe::Instance*>(instance));
        break;
    case F::WebRadio:
        // The preview has told the definition itself; it forgets it here.
        if (!instance)
            static_cast<class DecoManager::Functions::WebRadio&>(d).setPreview(nullptr);
        break;
    default:
        // Portal and Butterflies keep no preview.
        break;
    }
}

} // namespace

// Brings one kind to the wanted state and does nothing if it is there already: with on true and an
// instance present, none of the branches below applies. That is why applyFunctionsPage can call it
// for every box after a single click without remaking the other previews. Without a package, or
// with a kind out of range, it returns before previews is indexed.
void Dialog::CreateDecoration::enableKind(FunctionKind kind, bool on)
{
    TRACE_HERE();
    if (!package || kind < 0 || kind >= F::kindCount)
        return;
    F& functions = package->getFunctions();
    // Kinds without a preview end here, so the code below can take previews[kind] as the record of
    // whether the kind is shown.
    if (!hasPreview(kind)) {
        functions.set(kind, on);
        return;
    }
    if (on && !previews[kind]) {
        // Comes first because the instance is made from the definition, which getDefinition may
        // only return once the kind is on.
        functions.set(kind, true);
        F::Definition* definition = functions.getDefinition(kind);
        if (!definition)
            return;
        previews[kind] = makePreview(kind, *definition, getPreviewView(), &envMap, &snowArea);
        // If no instance could be made the kind stays switched on in the package and only its
        // preview is missing. The slot is still null, so the next call with on true tries again.
        if (previews[kind])
            tellDefinition(kind, *definition, previews[kind]);
        return;
    }
    // The radio, whose preview comes through an empty maker slot, switches its definition
    // alone; any other kind without a preview is left as it is (a definition enabled apart
    // from the page may be the selected object).
    if (!on && !previews[kind]) {
        if (kind == F::WebRadio && !FunctionManager::makers[kind])
            functions.set(kind, false);
        return;
    }
    if (!on) {
        // Runs while the instance still exists. The selection or a handle may refer to it, and
        // after the delete below such a reference would point at freed memory. The selection is
        // cleared for both kinds of reset, the handle targets only for the full one and only if
        // there is an editor.
        const Reset reset = resetOf(kind);
        if (reset != resetNone)
            selection.clear();
        if (reset == resetFull && editor) {
            editor->getMoveHandle().setTarget(nullptr);
            editor->getScaleHandle().setTarget(nullptr);
            editor->getRotationHandle().setTarget(nullptr);
        }
        // The definition forgets the instance before it goes, and goes after it.
        if (F::Definition* definition = functions.getDefinition(kind))
            tellDefinition(kind, *definition, nullptr);
        delete previews[kind];
        // The empty slot is what marks the kind as not shown, here and in getPreviewInstance; left
        // set, the next switch-on would be skipped and a later deletePreviews would delete the
        // instance twice.
        previews[kind] = nullptr;
        functions.set(kind, false);
    }
}

// Gives an instance to the kinds whose definition is already on in the package, without turning on
// others. It goes through enableKind, so kinds that already have an instance are passed over and a
// second call makes no duplicates. Entries of previewOrder for which hasPreview is false are
// skipped as well.
void Dialog::CreateDecoration::enablePreviews()
{
    if (!package)
        return;
    for (F::Kind kind : previewOrder)
        if (hasPreview(kind) && package->getFunctions().getDefinition(kind))
            enableKind(kind, true);
}

// Takes away the instances but leaves the definitions switched on, unlike enableKind with false,
// so the package keeps its functions and enablePreviews can build the instances again.
void Dialog::CreateDecoration::deletePreviews()
{
    // The package may be gone already. Then there is no definition left to tell, but the instances
    // are still owned here and must be deleted.
    F* functions = package ? &package->getFunctions() : nullptr;
    for (int k = 0; k < F::kindCount; ++k) {
        if (!previews[k])
            continue;
        if (functions)
            if (F::Definition* definition = functions->getDefinition(F::Kind(k)))
                tellDefinition(F::Kind(k), *definition, nullptr);
        delete previews[k];
        previews[k] = nullptr;
    }
}

// Reads the boxes into the package again rather than the other way round, so the boxes must
// already show the package's state, as they do after WM_INITDIALOG. With null the open page is
// looked up. The Light page calls it so after lights come or go.
void Dialog::CreateDecoration::refreshFunctionsPage(HWND page)
{
    applyFunctionsPage(page);
}

// Takes the whole page at once: switches, then kinds, then which items are usable. Since the boxes
// overwrite the package, it must not run on a page whose boxes have not been filled yet; the empty
// boxes would switch off every kind listed in pageKinds.
void Dialog::CreateDecoration::applyFunctionsPage(HWND page)
{
    if (!page || !IsWindow(page))
        page = pageWindow(nullptr, pageFunctions);
    if (!page || !IsWindow(page) || !package)
        return;
    F& functions = package->getFunctions();
    for (const PageSwitch& entry : pageSwitches)
        functions.*entry.field = itemChecked(page, entry.box) ? 1 : 0;
    // Has to stand before the Options buttons below, which ask for definitions that these calls
    // create or remove.
    for (const PageKind& entry : pageKinds)
        enableKind(entry.kind, itemChecked(page, entry.box));

    // An options dialog is opened on the definition itself, so its button is usable only while
    // there is one. For CamFocus, which has no preview, the definition is the only thing to go by.
    EnableWindow(GetDlgItem(page, IDC_FUNC_LABEL_OPTIONS), functions.getDefinition(F::Label) != nullptr);
    EnableWindow(GetDlgItem(page, IDC_FUNC_CAMFOCUS_OPTIONS), functions.getDefinition(F::CamFocus) != nullptr);
    EnableWindow(GetDlgItem(page, IDC_FUNC_TRAY_OPTIONS), functions.getDefinition(F::Tray) != nullptr);
    EnableWindow(GetDlgItem(page, IDC_FUNC_FIRE_OPTIONS), functions.getDefinition(F::Fire) != nullptr);
    // Light power and fire can be chosen only in a package with at least one light. This is the
    // reason onLightsChanged on the Light page refreshes this page too.
    const bool lit = package->getLights().getHead() != nullptr;
    enableItems(page, {IDC_FUNC_LIGHTPOWER, IDC_FUNC_FIRE}, lit);
    // Needs both conditions. LightChangePower was read from its box in the loop above, so with a
    // light present, unticking it greys the dimming box in the same pass.
    enableItems(page, {IDC_FUNC_DIMMING}, lit && functions.LightChangePower);
    enableItems(page,
                {IDC_FUNC_MENUNAME_LABEL, IDC_FUNC_MENUNAME, IDC_FUNC_CLASS_LABEL, IDC_FUNC_CLASS,
                 IDC_FUNC_VARIATION_LIST},
                functions.style != 0);
    // Last, since the selection, the handle targets and the previews may have changed in the
    // enableKind calls.
    updateManipulators();
}

// Returns the package whose name is marked in the list, or null if there is no list, no manager,
// no marked line or a failed read. The lines carry no pointer, so the package is found again by
// its name.
DecoManager::Package* Dialog::CreateDecoration::getSelectedVariation(HWND page)
{
    if (!page || !IsWindow(page))
        page = pageWindow(nullptr, pageFunctions);
    HWND list = page ? GetDlgItem(page, IDC_FUNC_VARIATION_LIST) : nullptr;
    if (!list || !decoManager)
        return nullptr;
    const LRESULT line = SendMessageW(list, LB_GETCURSEL, 0, 0);
    if (line == LB_ERR)
        return nullptr;
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, WPARAM(line), 0);
    if (length == LB_ERR || length < 0)
        return nullptr;
    // LB_GETTEXTLEN does not count the terminator. A name of 5 characters needs the elements 0 to
    // 5, so element 5 is asked for first, and null from it ends the call before anything is
    // written.
    DynArray<wchar_t> text(int(length) + 1);
    wchar_t* buffer = text.at(int(length));
    if (!buffer)
        return nullptr;
    buffer = text.getData();
    buffer[length] = 0;
    if (SendMessageW(list, LB_GETTEXT, WPARAM(line), LPARAM(buffer)) == LB_ERR)
        return nullptr;
    return decoManager->getPackage(String(buffer), 0);
}

namespace {

// The variation package becomes the block's and the editor's, loaded for the preview.
void takeVariation(Dialog::CreateDecoration& editor, DecoManager::Package* chosen)
{
    // Null is allowed for chosen: the block then gets an empty default name and the editor no
    // variation package. The block stores the name and not the pointer, and fillVariationList
    // looks the package up by it when the page is opened again.
    F& functions = editor.package->getFunctions();
    // A package found by name need not be loaded. One that is loaded already is left alone, so
    // going back and forth in the list does not load it again.
    if (chosen && !chosen->isLoaded())
        chosen->load(editor.getPreviewView(), &editor.defaultTexture, 0);
    functions.defaultStyle = chosen ? chosen->getName() : String();
    editor.variationPackage = chosen;
}

} // namespace

// Rebuilds the list from the packages of the current style group and settles which one is the
// default. It runs when the page opens and at each change of the class edit. With variations
// switched off it leaves list and block as they are.
void Dialog::CreateDecoration::fillVariationList(HWND page)
{
    if (!page || !IsWindow(page))
        page = pageWindow(nullptr, pageFunctions);
    if (!page || !package || !package->getFunctions().style)
        return;
    HWND list = GetDlgItem(page, IDC_FUNC_VARIATION_LIST);
    F& functions = package->getFunctions();
    DynArray<DecoManager::Package*> found(4);
    const int count = decoManager ? decoManager->getPackagesOfStyleGroup(found, functions.styleGroup) : 0;
    // Must be read before LB_RESETCONTENT, which removes the lines and the mark with them.
    DecoManager::Package* selected = getSelectedVariation(page);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    // No package belongs to the group, so there is nothing a default could name. Returning here
    // also guarantees that below count is at least 1 and decoManager is not null, which
    // found.at(0) and the getPackage call rely on.
    if (count == 0) {
        functions.defaultStyle = String();
        variationPackage = nullptr;
        return;
    }
    for (int i = 0; i < count; ++i)
        SendMessageW(list, LB_ADDSTRING, 0, LPARAM((*found.at(i))->getName().getText()));
    // A line marked before the refill is marked again by its name, and the stored default is not
    // touched. LB_SELECTSTRING sent from code raises no LBN_SELCHANGE, so this does not reach
    // takeVariation through WM_COMMAND.
    if (selected) {
        SendMessageW(list, LB_SELECTSTRING, WPARAM(-1), LPARAM(selected->getName().getText()));
        return;
    }
    // Nothing was marked, as when the page opens: the default name stored in the block decides,
    // and if no package has that name the first of the group takes its place and is written back
    // as the new default.
    DecoManager::Package* chosen = decoManager->getPackage(functions.defaultStyle, 0);
    if (!chosen)
        chosen = *found.at(0);
    takeVariation(*this, chosen);
    SendMessageW(list, LB_SELECTSTRING, WPARAM(-1), LPARAM(chosen->getName().getText()));
}

INT_PTR CALLBACK Dialog::CreateDecoration::functionsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM)
{
    // Can be null. The page still gets its texts then, and commands are ignored.
    CreateDecoration* self = CreateDecorationPage::editor();
    switch (message) {
    case WM_INITDIALOG:
        if (self && self->package) {
            F& functions = self->package->getFunctions();
            // The boxes and edits are filled from the package before applyFunctionsPage reads
            // them. In the other order the still empty boxes would be written into the package,
            // and its switches and kinds would be lost by merely opening the page.
            for (const PageSwitch& entry : pageSwitches)
                setChecked(page, entry.box, functions.*entry.field != 0);
            for (const PageKind& entry : pageKinds)
                setChecked(page, entry.box, functions.getDefinition(entry.kind) != nullptr);
            // Setting the text of an edit can send EN_CHANGE at once, so the WM_COMMAND branch may
            // run inside these two calls. It stores what has just been set from the package.
            SetDlgItemTextW(page, IDC_FUNC_MENUNAME, functions.styleTitle.getText());
            SetDlgItemTextW(page, IDC_FUNC_CLASS, functions.styleGroup.getText());
            self->fillVariationList(page);
            self->applyFunctionsPage(page);
        }
        setPageTexts(page);
        return TRUE;
    case languageChanged:
        setPageTexts(page);
        return TRUE;
    case WM_COMMAND: {
        if (!self || !self->package)
            return 0;
        F& functions = self->package->getFunctions();
        const int id = LOWORD(wParam);
        switch (id) {
        case IDC_FUNC_RESIZE:
        case IDC_FUNC_FIX:
        case IDC_FUNC_VARIATIONS:
        case IDC_FUNC_PIN:
        case IDC_FUNC_LABEL:
        case IDC_FUNC_LIGHTPOWER:
        case IDC_FUNC_CAMFOCUS:
        case IDC_FUNC_TRAY:
        case IDC_FUNC_TRANSLATEBOX:
        case IDC_FUNC_ACCUMULATION:
        case IDC_FUNC_FIRE:
        case IDC_FUNC_DIMMING:
        case IDC_FUNC_PORTAL:
        case IDC_FUNC_AUTOLIFT:
            // One box applies the whole page. The boxes that were not clicked cost little, as
            // enableKind leaves a kind alone that is already in the wanted state.
            self->applyFunctionsPage(page);
            break;
        case IDC_FUNC_MENUNAME:
            if (HIWORD(wParam) == EN_CHANGE)
                functions.styleTitle = editText(page, IDC_FUNC_MENUNAME);
            break;
        case IDC_FUNC_CLASS:
            // Comes with each typed character, so the list follows the class name while it is
            // being written and may be empty for a name typed halfway.
            if (HIWORD(wParam) == EN_CHANGE) {
                functions.styleGroup = editText(page, IDC_FUNC_CLASS);
                self->fillVariationList(page);
            }
            break;
        case IDC_FUNC_VARIATION_LIST:
            if (HIWORD(wParam) == LBN_SELCHANGE) {
                // Loads and stores the choice before the page is applied, so updateManipulators at
                // its end already meets the new variation package.
                takeVariation(*self, self->getSelectedVariation(page));
                self->applyFunctionsPage(page);
            }
            break;
        case IDC_FUNC_LABEL_OPTIONS:
            // Asked for again at the click instead of relying on the greyed button, since the
            // definition may be absent. The static_cast is right because the definition was
            // fetched under the same kind.
            if (F::Definition* label = functions.getDefinition(F::Label))
                static_cast<class DecoManager::Functions::Label*>(label)->open(IDD_LABEL_COLOURS, page, true);
            break;
        case IDC_FUNC_CAMFOCUS_OPTIONS:
            if (F::Definition* focus = functions.getDefinition(F::CamFocus))
                static_cast<class DecoManager::Functions::CamFocus*>(focus)->open(IDD_CAMFOCUS, page, true);
            break;
        case IDC_FUNC_TRAY_OPTIONS:
            if (F::Definition* tray = functions.getDefinition(F::Tray))
                static_cast<class DecoManager::Functions::Tray*>(tray)->open(IDD_TRAY, page, true);
            break;
        case IDC_FUNC_FIRE_OPTIONS:
            if (F::Definition* fire = functions.getDefinition(F::Fire))
                static_cast<class DecoManager::Functions::Fire*>(fire)->open(IDD_FIRE, page, true);
            break;
        case IDC_FUNC_SPECIAL:
            // Modeless: the call returns at once and the page stays usable while the dialog is
            // open. A failed creation gives null and nothing is shown.
            if (HWND made = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_FUNC_SPECIAL), page,
                                               specialDialogProc, 0))
                ShowWindow(made, SW_SHOW);
            break;
        case IDC_FUNC_SYSTEM:
            if (HWND made = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_FUNC_SYSTEM), page,
                                               systemDialogProc, 0))
                ShowWindow(made, SW_SHOW);
            break;
        case IDC_FUNC_GAME:
            if (HWND made = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_FUNC_GAME), page,
                                               gameDialogProc, 0))
                ShowWindow(made, SW_SHOW);
            break;
        default:
            break;
        }
        return 0;
    }
    default:
        return FALSE;
    }
}
