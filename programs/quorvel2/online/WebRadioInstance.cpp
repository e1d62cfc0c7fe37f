// The web radio's instance: station choice, playback and its restart, control presses and
// their popups, the scrolling display, the saved state and the suggest-station dialog.
#include "online/WebRadioInstance.h"

#include "base/LanguageManager.h"
#include "decorations/BaseEntityData.h"
#include "decorations/DecoMesh.h"
#include "decorations/DecoPackage.h"
#include "decorations/Decoration.h"
#include "functions/FunctionHost.h"
#include "resources/WebRadioResources.h"
#include "rooms/Room.h"

#include "core/ArrayHeap.h"
#include "core/Base64.h"
#include "platform/DialogMenu.h"
#include "render/Device.h"
#include "render/SwapChain.h"
#include "render/TextWidget.h"
#include "render/UserInterface.h"
#include "scene/SubEntity.h"

#include <windows.h>
#include <mmsystem.h>

#include <new>

// Turns clicks, popup choices and a frame step into calls on a media player, and shows its title
// on a display in the room. The station is kept as country, name and position among that country's
// stations, and play() looks it up in the shared list each time, so no pointer into the list is
// held. update() drives the rest: it polls the player, scrolls the title and finds the control
// under the cursor, which clicks, popups and tooltips then refer to. Without a decoration the
// instance is a preview with sample text. writeData() saves what the constructor reads back.
typedef class DecoManager::Functions::WebRadio RadioKind;
typedef RadioKind::Instance Instance;

namespace {

const UINT languageChanged = WM_USER + 20;

// Milliseconds in 32 bits, which wrap to 0 after about 49.7 days. Times are therefore compared by
// their signed difference and not directly.
uint32_t systemClock()
{
    return timeGetTime();
}

void bindAtl(WinShell::AtlHostInit& init, WinShell::AtlHostGetControl& getControl)
{
    // Bound once; the library stays loaded.
    static bool bound = false;
    static WinShell::AtlHostInit boundInit = nullptr;
    static WinShell::AtlHostGetControl boundGet = nullptr;
    // The flag is set whatever bindAtlHost() achieved, so a first failure is not tried again and
    // later calls hand out the same stored pointers.
    if (!bound) {
        WinShell::bindAtlHost(L"Atl.dll", boundInit, boundGet);
        bound = true;
    }
    init = boundInit;
    getControl = boundGet;
}

// The package mesh name of a decoration's sub-entity, or an empty text.
String meshNameOf(Decoration* decoration, const EntityManager::SubEntity* subEntity)
{
    ::EntityManager::StoredMesh* stored = subEntity ? subEntity->getStoredMesh() : nullptr;
    DecoManager::Package* package = decoration->getDecoPackage();
    if (!stored || !package)
        return String();
    // Goes from the stored mesh to the package mesh of the same name and returns that one's
    // meshName, which is the name the definition's controls are compared by.
    for (SCList<DecoManager::Mesh>::Node* node = package->getMeshes().getHead(); node; node = node->next)
        if (stringsEqual(node->element->getName(), stored->name))
            return node->element->meshName;
    return String();
}

// The buffer matches the limit that dialogProc() sets on the input fields, plus the closing zero.
String fieldText(HWND dialog, int id)
{
    wchar_t buffer[Instance::fieldLimit + 1] = {};
    GetDlgItemTextW(dialog, id, buffer, Instance::fieldLimit + 1);
    return String(buffer);
}

String withColon(const wchar_t* key)
{
    String label = LanguageManager::getText(key);
    label.addText(L":");
    return label;
}

vec3d plus(const vec3d& a, const vec3d& b, float f)
{
    return vec3d(a.x + b.x * f, a.y + b.y * f, a.z + b.z * f);
}

} // namespace

// These three pointers can be replaced from outside. The clock is read through its pointer in both
// pollPlayer() and scroll(), so the two share one time base.
uint32_t (*Instance::clock)() = systemClock;
void (*Instance::bindPlayerHost)(WinShell::AtlHostInit&, WinShell::AtlHostGetControl&) = bindAtl;
void (*Instance::openPage)(const String& address) = nullptr;

// Called while the base class is being constructed, before the members have values, so it must not
// use any of them. Without a binder the result is null.
WinShell::AtlHostInit Instance::hostInit()
{
    WinShell::AtlHostInit init = nullptr;
    WinShell::AtlHostGetControl get = nullptr;
    if (bindPlayerHost)
        bindPlayerHost(init, get);
    return init;
}

WinShell::AtlHostGetControl Instance::hostGetControl()
{
    WinShell::AtlHostInit init = nullptr;
    WinShell::AtlHostGetControl get = nullptr;
    if (bindPlayerHost)
        bindPlayerHost(init, get);
    return get;
}

// Allocation does not throw; the caller gets null when memory runs out.
FuncInstInterface* Instance::make(DecoManager::Functions::Definition& definition, const FunctionManager::MakeArgs& args)
{
    return new (std::nothrow) Instance(static_cast<RadioKind&>(definition), args.view, args.decoration, args.data);
}

Instance::Instance(WebRadio& owner, D3D::Device::SwapChain* renderView, Decoration* body, BaseEntityData* data)
    : WinShell::MediaPlayer(body ? hostInit() : nullptr, body ? hostGetControl() : nullptr), definition(owner),
      view(renderView), decoration(body), controlMeshes{nullptr, nullptr, nullptr, nullptr}, hovered(noControl),
      window(nullptr), backdrop{}, text(nullptr), bitRate(0), nextPoll(0), nextScroll(-1), scrollPosition(0),
      stationPosition(0), volume(0), playing(false), playWanted(false), scrollSet(false)
{
    textMatrix.setIdentity();
    // No body means a preview: the base class got null host functions above, and no player,
    // control or station is set up. The definition keeps a pointer to the instance, which the
    // destructor takes back.
    if (!decoration) {
        // The editor's preview: the definition steps it.
        definition.setPreview(this);
        return;
    }
    findControlMeshes();
    // The player has to be created before the volume and the station address are passed on below.
    create(false, nullptr, 0, 0, 0, 0, false, L"");
    // A saved record restores volume, station and whether the radio was on. A new radio has none
    // and starts with the first German station in the list.
    if (data) {
        setRadioVolume(data->value);
        setStation(data->text, data->text2, data->value2);
        if (data->option)
            play();
    } else {
        setStation(String(L"DE"), String(), -1);
        play();
    }
}

Instance::~Instance()
{
    // Another preview may have registered since, so the entry is cleared only if it still points
    // here.
    if (!decoration && definition.getPreview() == this)
        definition.setPreview(nullptr);
    // Open popups hold a pointer to this object and have to close before it goes.
    if (FunctionHost::instance)
        FunctionHost::instance->closePopupsOf(this, this);
    if (decoration)
        decoration->getGlow().stop();
    delete text;
    text = nullptr;
    if (hwnd && IsWindow(hwnd))
        close(0);
    release();
}

// ---- Controls.

void Instance::matchControls(const String* const controlNames[controlCount], const String* names, int count,
                             int out[controlCount])
{
    // -1 marks a control without a mesh. For a name that several meshes share, the last one wins:
    // meshes A, B, A give control A the index 2. A mesh goes to the first control that asks for
    // its name.
    for (int c = 0; c < controlCount; ++c)
        out[c] = -1;
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < controlCount; ++c)
            if (controlNames[c] && stringsEqual(*controlNames[c], names[i])) {
                out[c] = i;
                break;
            }
}

void Instance::findControlMeshes()
{
    const int count = decoration->getMeshCount();
    if (count <= 0)
        return;
    // Names are stored at the mesh's own index, so a match leads straight back to the mesh entry.
    // Entries of another kind keep their default text.
    ArrayHeap<String> names(count);
    for (int i = 0; i < count; ++i) {
        Decoration::Mesh* entry = decoration->getMeshEntry(i);
        if (entry && entry->kind == 0)
            *names.at(i) = meshNameOf(decoration, entry->subEntity);
    }
    const String* controlNames[controlCount];
    // A control the definition lacks is passed as null, and matchControls() skips it.
    for (int c = 0; c < controlCount; ++c)
        controlNames[c] = definition.controls[c] ? &definition.controls[c]->meshName : nullptr;
    int found[controlCount];
    matchControls(controlNames, names.getData(), count, found);
    for (int c = 0; c < controlCount; ++c) {
        Decoration::Mesh* entry = found[c] >= 0 ? decoration->getMeshEntry(found[c]) : nullptr;
        controlMeshes[c] = entry ? entry->subEntity : nullptr;
    }
}

// ---- Stations.

const SCList<StationsManager::Station>* Instance::stationList()
{
    // Null when there is no manager; each loop over the list allows for this.
    return stationsManager ? &stationsManager->getStations() : nullptr;
}

// Without a country text the current country is kept, and without that DE is used. An empty name
// means the first station of the country. The choice is worked out in locals and stored at the
// end.
void Instance::setStation(const String& countryText, const String& name, int32_t position)
{
    String code = countryText;
    if (code.isEmpty())
        code = String(country.getCode());
    if (code.isEmpty())
        code = String(L"DE");
    const StationsManager::Country chosen(code);
    String chosenName = name;
    int32_t chosenPosition = 0;
    const SCList<StationsManager::Station>* list = stationList();
    if (name.isEmpty()) {
        for (auto* node = list ? list->getHead() : nullptr; node; node = node->next)
            if (node->element->country == chosen) {
                chosenName = node->element->name;
                break;
            }
    } else {
        // Counts the stations of this country only, so the position does not depend on how the
        // list mixes countries.
        int32_t counter = 0;
        int32_t best = -1;
        for (auto* node = list ? list->getHead() : nullptr; node; node = node->next) {
            if (node->element->country != chosen)
                continue;
            if (stringsEqual(node->element->name, name)) {
                const int32_t distance = counter > position ? counter - position : position - counter;
                const int32_t bestDistance = best > position ? best - position : position - best;
                // Names can repeat within a country, and the one nearest to the wanted position
                // wins. With the name at 2 and 7 and position 6 the result is 7; with position -1
                // it is the first, 2. On equal distance the earlier one stays.
                if (best < 0 || (position != -1 && distance < bestDistance))
                    best = counter;
            }
            ++counter;
        }
        // A name that is not in the list is kept with position 0, and findStation() can still find
        // it if the list has it later.
        chosenPosition = best < 0 ? 0 : best;
    }
    country = chosen;
    stationName = chosenName;
    stationPosition = chosenPosition;
}

// Counts in the same way as setStation(), so the stored position means the same here. If stations
// were added or removed, the nearest one with the stored name is taken; null means no such station
// in the country.
const StationsManager::Station* Instance::findStation() const
{
    const SCList<StationsManager::Station>* list = stationList();
    const StationsManager::Station* found = nullptr;
    int32_t foundDistance = 0;
    int32_t counter = 0;
    for (auto* node = list ? list->getHead() : nullptr; node; node = node->next) {
        const StationsManager::Station* station = node->element;
        if (station->country != country)
            continue;
        if (stringsEqual(station->name, stationName)) {
            const int32_t distance =
                counter > stationPosition ? counter - stationPosition : stationPosition - counter;
            if (!found || distance < foundDistance) {
                found = station;
                foundDistance = distance;
            }
        }
        ++counter;
    }
    return found;
}

void Instance::play()
{
    // Set before the lookup, so the wish to play is saved by writeData() even if the station
    // cannot be found now.
    playWanted = true;
    if (const StationsManager::Station* station = findStation())
        setURL(station->url.getText());
}

// ---- Presses and popups.

Window* Instance::windowOf() const
{
    Room* room = decoration ? decoration->getRoom() : nullptr;
    return room ? room->getWindow() : nullptr;
}

// Acts on the control that the last hover() found, not on a position of its own, and returns false
// when there was none.
bool Instance::onControlClick(Window* clicked)
{
    Window* shown = clicked ? clicked : windowOf();
    switch (hovered) {
    case Play:
        definition.playButtonSound();
        play();
        return true;
    case Stop:
        definition.playButtonSound();
        stop();
        // Both flags must go: with playing still set, pollPlayer() would take the stop for a
        // broken stream and start it again, and playWanted would save the radio as switched on.
        playing = false;
        playWanted = false;
        return true;
    case Stations:
        definition.playButtonSound();
        if (FunctionHost::instance)
            FunctionHost::instance->openComboBox(shown, this, 250, 2);
        return true;
    case Volume:
        if (FunctionHost::instance)
            FunctionHost::instance->openSlider(shown, this);
        return true;
    default:
        return false;
    }
}

// Gives the box in the world of the hovered Stations or Volume control, the two that open popups.
// In other cases the box is a single point at the origin.
void Instance::getBounds(bbox3d& box)
{
    EntityManager::SubEntity* mesh = hovered == Stations || hovered == Volume ? controlMeshes[hovered] : nullptr;
    DecoManager::Mesh* packageMesh = hovered == Stations || hovered == Volume ? definition.controls[hovered] : nullptr;
    if (!mesh || !packageMesh || !decoration) {
        box = bbox3d();
        box.min = box.max = vec3d(0.0f, 0.0f, 0.0f);
        return;
    }
    OrientedBox placed;
    packageMesh->worldBox.transform(placed, decoration->worldMatrix);
    vec3d corners[8];
    placed.getCorners(corners);
    // The placed box may be turned, so the smallest and largest coordinates of its eight corners
    // make the box along the axes.
    box.min = box.max = corners[0];
    for (const vec3d& c : corners) {
        box.min = vec3d(c.x < box.min.x ? c.x : box.min.x, c.y < box.min.y ? c.y : box.min.y,
                        c.z < box.min.z ? c.z : box.min.z);
        box.max = vec3d(c.x > box.max.x ? c.x : box.max.x, c.y > box.max.y ? c.y : box.max.y,
                        c.z > box.max.z ? c.z : box.max.z);
    }
}

void Instance::setRadioVolume(int value)
{
    // Values outside 0 to 100 are limited, so 130 becomes 100. The copy in volume answers
    // getRadioVolume() while there is no player.
    volume = value < 0 ? 0 : value > 100 ? 100 : value;
    setVolume(volume);
}

int Instance::getRadioVolume()
{
    return player ? getVolume() : volume;
}

// The same limits as in setRadioVolume(), so the slider cannot ask for a value that would be
// changed.
void Instance::getRange(int& minimum, int& maximum, int& pageSize)
{
    minimum = 0;
    maximum = 100;
    pageSize = 10;
}

// List 0 holds the countries and list 1 the stations of the current country. onSelect() gets back
// just an index, so both methods have to walk the list in the same order with the same filters.
void Instance::fill(ArrayHeap<String>& entries, int& selected, int listIndex)
{
    const SCList<StationsManager::Station>* list = stationList();
    int count = 0;
    if (listIndex == 0) {
        for (auto* node = list ? list->getHead() : nullptr; node; node = node->next) {
            const StationsManager::Country& code = node->element->country;
            bool seen = false;
            // A country counts where it first appears: stations in DE, FR, DE, US give the entries
            // DE, FR, US.
            for (auto* before = list->getHead(); before != node; before = before->next)
                if (before->element->country == code) {
                    seen = true;
                    break;
                }
            if (seen)
                continue;
            if (code == country)
                selected = count;
            // The count grows only when the array did, so a failed resize leaves no gap.
            if (entries.resize(count + 1))
                *entries.at(count++) = code.getName();
        }
        return;
    }
    if (listIndex != 1)
        return;
    bool nameFound = false;
    for (auto* node = list ? list->getHead() : nullptr; node; node = node->next) {
        if (node->element->country != country)
            continue;
        nameFound = nameFound || stringsEqual(node->element->name, stationName);
        if (entries.resize(count + 1))
            *entries.at(count++) = node->element->name;
    }
    // The preselection is left alone if the station is unknown or its position lies past the end.
    if (nameFound && stationPosition < count)
        selected = stationPosition;
}

void Instance::onSelect(int index, const String& choice, int listIndex, int& refill)
{
    (void)choice;
    const SCList<StationsManager::Station>* list = stationList();
    if (listIndex == 0) {
        // The index-th distinct country in list order.
        int distinct = 0;
        for (auto* node = list ? list->getHead() : nullptr; node; node = node->next) {
            bool seen = false;
            for (auto* before = list->getHead(); before != node; before = before->next)
                if (before->element->country == node->element->country) {
                    seen = true;
                    break;
                }
            if (seen)
                continue;
            // The same count as in fill(): with entries DE, FR, US the index 2 is US.
            if (distinct++ == index) {
                setStation(String(node->element->country.getCode()), String(), -1);
                // Choosing a country changes what list 1 has to show; choosing a station changes
                // neither list and leaves this unset.
                refill = 1;
                play();
                return;
            }
        }
        return;
    }
    if (listIndex != 1)
        return;
    int counter = 0;
    for (auto* node = list ? list->getHead() : nullptr; node; node = node->next) {
        if (node->element->country != country)
            continue;
        if (counter++ == index) {
            // The index is also the position within the country, so of several stations with one
            // name the clicked one is taken.
            setStation(String(country.getCode()), node->element->name, index);
            play();
            return;
        }
    }
}

// ---- Menu, record, tooltip.

void Instance::onCommand(int command, Window* shown)
{
    // The command number is the one addMenuItems() gives to its single entry.
    if (command != commandSuggest)
        return;
    openSuggest(shown);
    if (shown && FunctionHost::instance) {
        FunctionHost::instance->clearMenuContext(shown);
        FunctionHost::instance->wake(shown);
    }
}

void Instance::addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu& menu)
{
    menu.addItem(LanguageManager::getText(L"SuggestStation"), commandSuggest, MF_ENABLED);
}

// Has to use the same fields as the constructor. The volume comes from the player if there is one.
void Instance::writeData(BaseEntityData& record)
{
    record.text = String(country.getCode());
    record.text2 = stationName;
    record.value = getRadioVolume();
    record.value2 = stationPosition;
    // Either flag counts as on, so a radio that is still buffering is saved as playing.
    record.option = playing || playWanted ? 1 : 0;
}

// Replaces the tip and adds nothing to it. The keys are read with hovered as index, so they have
// to follow the numbering of the controls; with no control hovered the tip stays as it was.
void Instance::appendTooltip(String& tip)
{
    static const wchar_t* const keys[controlCount] = {L"Play", L"Stop", L"Stations", L"Volume"};
    if (hovered >= 0 && hovered < controlCount)
        tip = LanguageManager::getText(keys[hovered]);
}

// ---- The frame step.

void Instance::setTextColour(const Color& colour)
{
    if (text)
        text->colour = colour;
}

void Instance::pollPlayer()
{
    const uint32_t now = clock();
    // The signed difference survives the wrap of the clock: with now 4294967000 the next poll is
    // at 704, and at 4294967200 the difference is -800, so it still waits.
    if (int32_t(now - nextPoll) < 0)
        return;
    switch (getPlayState()) {
    case playerPlaying: {
        const String name = getMediaName();
        // A new title starts from its beginning, and nextScroll is set to now so that scroll(),
        // called next in update(), shows it without delay. An unchanged title goes on scrolling.
        if (!stringsEqual(name, title) || !scrollSet) {
            title = name;
            scrollPosition = 0;
            nextScroll = int32_t(now);
            scrollSet = true;
        }
        bitRate = WinShell::MediaPlayer::getBitRate();
        playing = true;
        break;
    }
    case playerBuffering:
        if (!stringsEqual(title, String(L"Buffering")) || !scrollSet) {
            title = String(L"Buffering");
            scrollPosition = 0;
            nextScroll = int32_t(now);
            scrollSet = true;
        }
        bitRate = 0;
        break;
    case playerStopped:
        // A stop while playing is set did not come from the Stop button, so the stream is started
        // again. Clearing the flag allows one restart for each time the player was seen playing.
        if (playing) {
            play();
            playing = false;
        }
        break;
    default:
        break;
    }
    nextPoll = now + 1000;
}

void Instance::scroll()
{
    // Nothing is shown until pollPlayer() has set a title; before that nextScroll has no meaning.
    const uint32_t now = clock();
    if (!scrollSet || int32_t(now - uint32_t(nextScroll)) < 0)
        return;
    wchar_t shown[displayWidth + 1];
    const int length = title.getLength();
    // Takes displayWidth characters from the current position and fills up with spaces, so the
    // line has the same number of characters at each step.
    for (int i = 0; i < displayWidth; ++i) {
        const int at = scrollPosition + i;
        shown[i] = at < length ? *title.charAt(at) : L' ';
    }
    shown[displayWidth] = 0;
    String line;
    // The title is data, never a format.
    line.format(L"%s\n%i Kbits", shown, bitRate / 1000);
    if (text) {
        text->setText(line.getText());
        text->calc();
    }
    // The start of the title stays for 2 seconds and each later step for 350 ms. A title of 10
    // characters takes 2000 + 9 x 350 = 5150 ms for one round.
    nextScroll = int32_t(now + (scrollPosition == 0 ? 2000u : 350u));
    ++scrollPosition;
    // Also covers an empty title, whose position returns to 0 at once.
    if (scrollPosition >= length)
        scrollPosition = 0;
    if (Window* shownIn = windowOf())
        if (FunctionHost::instance)
            FunctionHost::instance->requestFrame(shownIn);
}

void Instance::hover()
{
    Window* shown = windowOf();
    vec3d origin, direction;
    int found = noControl;
    // Without a window, view or cursor ray nothing is found, and a glow left from the last frame
    // is ended below.
    if (shown && view && FunctionHost::instance && FunctionHost::instance->getCursorRay(shown, origin, direction)) {
        vec3d end = plus(origin, direction, 1000.0f);
        const EntityPickResult hit = view->pickRay(0, origin, end, nullptr, 0, nullptr, -1, false);
        // A control without a mesh is null, so the hit is tested for null first; otherwise the two
        // nulls could match.
        for (int c = 0; c < controlCount && hit.kind == 1; ++c)
            if (hit.hit && hit.hit == controlMeshes[c])
                found = c;
    }
    if (found != noControl) {
        GlowManager::Handle& glow = decoration->getGlow();
        // Going straight from one control to another moves the running glow; starting is needed
        // only when none is active.
        if (glow.isActive())
            glow.setPart(controlMeshes[found]);
        else
            glow.start(decoration, controlMeshes[found], 0);
    } else if (hovered != noControl) {
        decoration->getGlow().stop();
    }
    hovered = found;
}

void Instance::layoutDisplay()
{
    Display* display = definition.display;
    if (!display || !text)
        return;
    // The first three rows of the display's matrix are its axes and the fourth is the point where
    // the text stands.
    const vec3d x = display->matrix.getRow(1), y = display->matrix.getRow(2), n = display->matrix.getRow(3);
    const vec3d c(display->matrix.m41, display->matrix.m42, display->matrix.m43);
    // One text unit measures 0.002, so 0.001 is half the width: a text 300 wide and 50 high gives
    // a = 0.3 and b = 0.1. The backdrop gets 0.04 more on each side.
    const float a = text->getWidth() * 0.001f;
    const float a2 = a + 0.04f;
    const float b = text->getHeight() * 0.002f;
    textMatrix.setIdentity();
    float* rows[3] = {&textMatrix.m11, &textMatrix.m21, &textMatrix.m31};
    const vec3d axes[3] = {x, y, n};
    // Text runs downward, so the y axis is negative and the origin below lies b up and a to the
    // left; the text then ends at the display's point and is centred on it.
    const float factors[3] = {0.002f, -0.002f, -0.002f};
    for (int r = 0; r < 3; ++r) {
        rows[r][0] = axes[r].x * factors[r];
        rows[r][1] = axes[r].y * factors[r];
        rows[r][2] = axes[r].z * factors[r];
    }
    const vec3d origin = plus(plus(c, x, -a), y, b);
    textMatrix.m41 = origin.x;
    textMatrix.m42 = origin.y;
    textMatrix.m43 = origin.z;
    // The backdrop is moved 0.005 along the normal, so that it does not share a plane with the
    // text. The order of its corners has to suit the display's quadIndices.
    const vec3d p = plus(c, n, 0.005f);
    backdrop[0] = plus(p, x, a2);
    backdrop[1] = plus(p, x, -a2);
    backdrop[2] = plus(plus(p, x, a2), y, b);
    backdrop[3] = plus(plus(p, x, -a2), y, b);
}

void Instance::update()
{
    Display* display = definition.display;
    // A display can be taken from the definition while the instance lives; its text goes with it
    // and is made again when a display returns.
    if (!display) {
        delete text;
        text = nullptr;
        return;
    }
    // If allocation fails, the next step tries again. Until the player reports something, a placed
    // radio shows a blank line, while the preview shows a sample.
    if (!text) {
        text = new (std::nothrow) UserInterface::Text(view, display->getFont(), 0, 0, 0, 1.0f, 0.1f);
        if (text) {
            text->colour = display->textColour;
            text->setText(decoration ? L"               \n" : L"Artist - Title\n128 bps");
            text->calc();
        }
    }
    if (decoration) {
        // In this order a title found by the poll is shown in the same frame.
        pollPlayer();
        scroll();
        hover();
    }
    // Comes last, because a new text can change the size from which the layout is computed.
    layoutDisplay();
}

void Instance::drawDisplay(const matrix3d& world)
{
    Display* display = definition.display;
    if (!display || !text)
        return;
    // textMatrix places the text relative to the decoration, so it is applied before the world
    // matrix. The backdrop's corners are already in decoration space and need the world matrix
    // alone.
    text->world.multiply(textMatrix, world);
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    UserInterface* layer = view ? view->userInterface : nullptr;
    if (layer) {
        layer->beginRender();
        text->draw();
        layer->endRender();
    }
    device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&world));
    device->SetTexture(0, nullptr);
    const Color& c = display->backgroundColour;
    // The backdrop has neither texture nor vertex colours; its colour comes from the texture
    // factor.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(c.a, c.r, c.g, c.b));
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetFVF(D3DFVF_XYZ);
    // Four corners and two triangles, drawn from memory without a vertex buffer; six 16-bit
    // indices are read.
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, display->quadIndices, D3DFMT_INDEX16, backdrop,
                                   sizeof(vec3d));
    // Sets stage 0 to fixed values for textured drawing. They are not the values found on entry,
    // so a caller that needs others has to set them itself.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}

// ---- The suggest dialog.

String Instance::suggestPage(const String& countryText, const String& name, const String& url)
{
    String joined;
    joined.format(L"%s&%s&%s&", countryText.getText(), name.getText(), url.getText());
    // The three fields travel as one Base64 text inside the page name. Base64 can contain
    // characters with a meaning in addresses, such as + and /, so the result is escaped
    // afterwards.
    const String encoded = base64Encode(joined.getText(), joined.getLength(), true, false);
    String page(L"page-suggest-station_");
    page.addText(encoded.urlEscape().getText());
    page.addText(L".php");
    return page;
}

void Instance::openSuggest(Window* shown)
{
    // There is one dialog for each radio; a second request brings the open one to the front.
    if (hwnd && IsWindow(hwnd)) {
        SetForegroundWindow(hwnd);
        return;
    }
    window = shown;
    HWND parent = shown && FunctionHost::instance ? FunctionHost::instance->getHandle(shown) : nullptr;
    open(IDD_WEBRADIO_SUGGEST, parent, true);
    if (hwnd && shown && decoration && FunctionHost::instance)
        FunctionHost::instance->placeDialogNear(shown, hwnd, decoration->worldBox);
}

void Instance::setDialogTexts()
{
    String caption;
    caption.format(L"%s - %s", LanguageManager::getText(L"WebRadio").getText(),
                   LanguageManager::getText(L"SuggestStation").getText());
    SetWindowTextW(hwnd, caption.getText());
    SetDlgItemTextW(hwnd, IDC_SUGGEST_COUNTRY_LABEL, withColon(L"Country").getText());
    SetDlgItemTextW(hwnd, IDC_SUGGEST_NAME_LABEL, withColon(L"StationName").getText());
    SetDlgItemTextW(hwnd, IDC_SUGGEST_URL_LABEL, withColon(L"StationURL").getText());
}

INT_PTR Instance::dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
    case languageChanged:
        // Has to be set before setDialogTexts(), which writes to hwnd.
        hwnd = dialog;
        setDialogTexts();
        if (message == WM_INITDIALOG)
            for (int id : {IDC_SUGGEST_COUNTRY, IDC_SUGGEST_NAME, IDC_SUGGEST_URL})
                SendDlgItemMessageW(dialog, id, EM_LIMITTEXT, fieldLimit, 0);
        return message == WM_INITDIALOG ? TRUE : 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_SUGGEST_SEND: {
            // The fields are read before close() below, while the controls still exist.
            const String page = suggestPage(fieldText(dialog, IDC_SUGGEST_COUNTRY), fieldText(dialog, IDC_SUGGEST_NAME),
                                            fieldText(dialog, IDC_SUGGEST_URL));
            const String address = FunctionHost::instance
                                       ? FunctionHost::instance->webPage(String(L"/").concatString(page).getText())
                                       : page;
            // A replaced openPage takes precedence over the general one; with neither set, the
            // dialog just closes.
            if (openPage)
                openPage(address);
            else if (FunctionManager::openWebPage)
                FunctionManager::openWebPage(address);
            close(0);
            return TRUE;
        }
        // Enter and Escape arrive here as OK and Cancel, and both close the dialog without
        // sending.
        case IDOK:
        case IDCANCEL:
            close(0);
            return TRUE;
        default:
            return 0;
        }
    default:
        return 0;
    }
}
