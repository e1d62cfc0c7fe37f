// The function manager's table of instance makers, one per kind that has its instance here.
#include "decorations/FunctionManager.h"

#include "decorations/DecoPackage.h"
#include "decorations/DecorationWindow.h"

#include "functions/AccumulationInstance.h"
#include "functions/BasketballInstance.h"
#include "functions/ButterfliesInstance.h"
#include "functions/ChristmasBallsInstance.h"
#include "functions/FireInstance.h"
#include "functions/SnowInstance.h"
#include "functions/TeddyBearInstance.h"
#include "functions/ClockInstance.h"
#include "functions/DazeZodaInstance.h"
#include "functions/FilenameLabelInstance.h"
#include "functions/IconProjectionInstance.h"
#include "functions/LabelInstance.h"
#include "functions/MorrisInstance.h"
#include "functions/PortalInstance.h"
#include "functions/RecycleBinInstance.h"
#include "functions/StickyNoteInstance.h"
#include "functions/TicTacToeInstance.h"
#include "functions/TranslateBoxInstance.h"
#include "functions/TrayInstance.h"
#include "functions/URLInstance.h"
#include "functions/WallpaperInstance.h"

namespace {

// Connects each kind of decoration function to the code that creates its instance. A maker casts
// the general definition to its own kind and passes on just those fields of MakeArgs that the
// kind's create takes. The table at the end is indexed by kind, and its position is the only link
// between a kind and its maker: the casts are unchecked, so a maker in the wrong row would compile
// and treat one definition as another. Kinds without a maker hold null there. The function
// pointers set beside it cover placing a web link, opening a new label and the recycle bin's shell
// verbs.
typedef DecoManager::Functions F;
typedef FunctionManager::MakeArgs Args;

FuncInstInterface* makeIconProjection(F::Definition& definition, const Args& args)
{
    // The word class in the cast is needed: Functions also has a kind value of the same name, as
    // in getDefinition(F::URL), and the value hides the class in ordinary lookup. Before a :: only
    // types and namespaces are looked up, so F::IconProjection::Instance works without it. The
    // other makers follow the same pattern.
    return F::IconProjection::Instance::create(static_cast<class DecoManager::Functions::IconProjection&>(definition), args.view,
                                               args.decoration);
}

// Also hands over args.data, which the icon projection does not take.
FuncInstInterface* makeFilenameLabel(F::Definition& definition, const Args& args)
{
    return F::FilenameLabel::Instance::create(static_cast<class DecoManager::Functions::FilenameLabel&>(definition), args.view,
                                              args.decoration, args.data);
}

// The tray takes no view, only its decoration and the data.
FuncInstInterface* makeTray(F::Definition& definition, const Args& args)
{
    return F::Tray::Instance::create(static_cast<class DecoManager::Functions::Tray&>(definition), args.decoration, args.data);
}

// Needs nothing but the decoration besides its definition; view and data are left out.
FuncInstInterface* makeTranslateBox(F::Definition& definition, const Args& args)
{
    return F::TranslateBox::Instance::create(static_cast<class DecoManager::Functions::TranslateBox&>(definition),
                                             args.decoration);
}

// Like the translate box, built from definition and decoration alone.
FuncInstInterface* makeAccumulation(F::Definition& definition, const Args& args)
{
    return F::Accumulation::Instance::create(static_cast<class DecoManager::Functions::Accumulation&>(definition), args.decoration);
}

// ---- Clock.
FuncInstInterface* makeClock(F::Definition& definition, const Args& args)
{
    // View, decoration and data in this order; the sticky note, wallpaper, label and web link take
    // the same three.
    return F::Clock::Instance::create(static_cast<class DecoManager::Functions::Clock&>(definition), args.view,
                                      args.decoration, args.data);
}

// The sticky note and the portal.
FuncInstInterface* makeStickyNote(F::Definition& definition, const Args& args)
{
    return F::StickyNote::Instance::create(static_cast<class DecoManager::Functions::StickyNote&>(definition), args.view,
                                           args.decoration, args.data);
}

// Takes the data but no view, like the tray.
FuncInstInterface* makePortal(F::Definition& definition, const Args& args)
{
    return F::Portal::Instance::create(static_cast<class DecoManager::Functions::Portal&>(definition), args.decoration,
                                       args.data);
}

} // namespace

// ---- The recycle bin.

namespace {

// Takes the decoration only. The shell verbs do not pass through the instance's maker but through
// recycleBinVerb, set further down.
FuncInstInterface* makeRecycleBin(F::Definition& definition, const Args& args)
{
    return F::RecycleBin::Instance::create(static_cast<class DecoManager::Functions::RecycleBin&>(definition),
                                           args.decoration);
}

} // namespace

// ---- Snow, fire, butterflies, Christmas balls and the teddy bear.

namespace {

FuncInstInterface* makeSnow(F::Definition& definition, const Args& args)
{
    // The one maker that uses the room's box. The last argument is fixed here, so instances made
    // through the table start with fallRoom; another mode needs its own call to create.
    return F::Snow::Instance::create(static_cast<class DecoManager::Functions::Snow&>(definition), args.view,
                                     args.decoration, args.roomBox, args.data, F::Snow::Instance::fallRoom);
}

// A null decoration is allowed and gives the editor's preview. Null comes back when the instance
// cannot be allocated, so the result of a maker has to be tested. The data is not passed on,
// because the sources and their looks live in the definition.
FuncInstInterface* makeFire(F::Definition& definition, const Args& args)
{
    return F::Fire::Instance::create(static_cast<class DecoManager::Functions::Fire&>(definition), args.view,
                                     args.decoration);
}

// Takes view and decoration, with no data, as the fire does.
FuncInstInterface* makeButterflies(F::Definition& definition, const Args& args)
{
    return F::Butterflies::Instance::create(static_cast<class DecoManager::Functions::Butterflies&>(definition),
                                            args.view, args.decoration);
}

FuncInstInterface* makeChristmasBalls(F::Definition& definition, const Args& args)
{
    // The one maker that passes the environment map, and it stands before the decoration in the
    // argument list.
    return F::ChristmasBalls::Instance::create(static_cast<class DecoManager::Functions::ChristmasBalls&>(definition),
                                               args.view, args.envMap, args.decoration);
}

FuncInstInterface* makeTeddyBear(F::Definition& definition, const Args& args)
{
    // The data itself is not handed on, only whether there is none: a null pointer gives true,
    // anything else false.
    return F::TeddyBear::Instance::create(static_cast<class DecoManager::Functions::TeddyBear&>(definition), args.view,
                                          args.decoration, args.data == nullptr);
}

} // namespace

// ---- The wallpaper frame.

namespace {

// Takes the data as well as the view, unlike the games below.
FuncInstInterface* makeWallpaper(F::Definition& definition, const Args& args)
{
    return F::Wallpaper::Instance::create(static_cast<class DecoManager::Functions::Wallpaper&>(definition), args.view,
                                          args.decoration, args.data);
}

} // namespace

// ---- The games.

namespace {

// The games and Morris get view and decoration but no data, so args.data is dropped for them.
FuncInstInterface* makeTicTacToe(F::Definition& definition, const Args& args)
{
    return F::TicTacToe::Instance::create(static_cast<class DecoManager::Functions::TicTacToe&>(definition), args.view,
                                          args.decoration);
}

} // namespace

// ---- Morris.

namespace {

// Same arguments as the tic-tac-toe maker; only the cast and the create it calls differ.
FuncInstInterface* makeMorris(F::Definition& definition, const Args& args)
{
    return F::Morris::Instance::create(static_cast<class DecoManager::Functions::Morris&>(definition), args.view,
                                       args.decoration);
}

} // namespace

// ---- The ball games.

namespace {

// The two ball games have separate makers because each cast must name the definition's real class.
FuncInstInterface* makeBasketball(F::Definition& definition, const Args& args)
{
    return F::Basketball::Instance::create(static_cast<class DecoManager::Functions::Basketball&>(definition),
                                           args.view, args.decoration);
}

FuncInstInterface* makeDazeZoda(F::Definition& definition, const Args& args)
{
    return F::DazeZoda::Instance::create(static_cast<class DecoManager::Functions::DazeZoda&>(definition), args.view,
                                         args.decoration);
}

} // namespace

// Held as a pointer to a function, so it can be set to another one with the same signature.
int (*FunctionManager::recycleBinVerb)(HWND owner, const wchar_t* verb) = F::RecycleBin::onShellVerb;

// ---- The label and the web link.

namespace {

// Instances made here are the ones openNewLabel below looks for.
FuncInstInterface* makeLabel(F::Definition& definition, const Args& args)
{
    return F::Label::Instance::create(static_cast<class DecoManager::Functions::Label&>(definition), args.view,
                                      args.decoration, args.data);
}

// This maker shows no dialog; asking for the address belongs to placeLinkThroughDialog.
FuncInstInterface* makeURL(F::Definition& definition, const Args& args)
{
    return F::URL::Instance::create(static_cast<class DecoManager::Functions::URL&>(definition), args.view,
                                    args.decoration, args.data);
}

// A web link asks for its address before its decoration is made.
bool placeLinkThroughDialog(DecoManager::Package& package, Room* room)
{
    // Null when the package has no web link definition. The result is then false, the same as when
    // placeNew gives no instance, so a caller cannot tell the two apart.
    F::Definition* link = package.getFunctions().getDefinition(F::URL);
    return link && F::URL::Instance::placeNew(static_cast<class DecoManager::Functions::URL&>(*link), room) != nullptr;
}

// A new label asks for its text at once; the place under the cursor has been used.
void openNewLabel(Decoration& decoration, Window* window)
{
    // The hook receives any placed decoration. Null here means it has no label instance, and then
    // neither the dialog nor the cursor's place is touched.
    F::Label::Instance* label = F::Label::Instance::of(&decoration);
    if (!label)
        return;
    label->openTextDialog(window);
    // The window may have no DecorationWindow, so the result is tested before the place is
    // cleared.
    if (DecorationWindow* shown = DecorationWindow::get(window))
        shown->clearPlaceAtCursor();
}

} // namespace

// Both hooks are bound during static initialisation with plain function addresses, so they do not
// depend on the order in which other source files are initialised.
bool (*FunctionManager::placeThroughDialog)(DecoManager::Package& package, Room* room) = placeLinkThroughDialog;
// The table below must keep one row per kind in the order of the enumeration, null rows included.
// Too many rows fail to compile, but a forgotten one moves each later maker one kind up and leaves
// the last entry null without an error.
void (*FunctionManager::onPlaced)(Decoration& decoration, Window* window) = openNewLabel;

// In the order of the kinds.
FunctionManager::Maker FunctionManager::makers[F::kindCount] = {
    makeLabel,          // Label
    nullptr,            // CamFocus
    makeSnow,           // Snow
    makeClock,          // Clock
    makeStickyNote,     // StickyNote
    makeWallpaper,      // Wallpaper
    nullptr,            // Zozazodor
    makeURL,            // URL
    makeRecycleBin,     // RecycleBin
    makeButterflies,    // Butterflies
    makeChristmasBalls, // ChristmasBalls
    makeTeddyBear,      // TeddyBear
    makeIconProjection, // IconProjection
    makeFilenameLabel,  // FilenameLabel
    makeTray,           // Tray
    makeTranslateBox,   // TranslateBox
    makeAccumulation,   // Accumulation
    makeFire,           // Fire
    makePortal,         // Portal
    nullptr,            // WebRadio
    nullptr,            // MailCheck
    nullptr,            // Weather
    makeTicTacToe,      // TicTacToe
    makeBasketball,     // Basketball
    makeDazeZoda,       // DazeZoda
    makeMorris,         // Morris
};
