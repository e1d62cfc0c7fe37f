// The score and clock panel: its painted picture, texts, icon, sounds, clock and record.
#include "deskobjects/Scoreboard.h"

#include "deskobjects/Decoration.h"
#include "deskobjects/DeskResources.h"

#include "core/Paint.h"
#include "platform/Registry.h"
#include "platform/Sound2D.h"
#include "platform/SoundData.h"
#include "render/Device.h"
#include "render/SwapChain.h"

#include <stdio.h>
#include <string.h>

namespace {

// Fade steps are per frame of the frame factor (35 a second); the layer fades by the second.
constexpr float perFrame(float step)
{
    // A step of 0.15 per frame becomes 0.15 * 35 = 5.25 per second, the panel's fade rate.
    return step * 35.0f;
}

// Fully transparent, so what paintPicture leaves unpainted outside the rounded corners does not
// show.
const Color clear = Color::ColorARGB(0, 0, 0, 0);

// Moves the point to the nearest spot of the rectangle spanned by the corner centres and compares
// the distance with the radius. With radius 10, (0, 0) goes to (10, 10): 100 + 100 > 100, outside;
// (3, 3) gives 49 + 49 = 98, inside. Away from the corners at least one of dx and dy is 0. Radius
// 0 gives a plain rectangle.
bool insideRounded(int x, int y, int width, int height, int radius)
{
    const int cx = x < radius ? radius : x >= width - radius ? width - radius - 1 : x;
    const int cy = y < radius ? radius : y >= height - radius ? height - radius - 1 : y;
    const int dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= radius * radius;
}

// A rounded rectangle at (left, top) filled with fill and a border of border pixels.
void roundedPanel(Paint& target, int left, int top, int width, int height, int radius, int border,
                  const Color& fill, const Color& rim)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!insideRounded(x, y, width, height, radius))
                continue;
            // The inner shape is the outer one shrunk by the border on each side, its radius less
            // the border: 250 x 100 with radius 10 and border 3 gives 244 x 94 with radius 7. Both
            // share their corner centres, so the rim keeps its width round the corners.
            const bool inner = x >= border && y >= border && x < width - border && y < height - border &&
                               insideRounded(x - border, y - border, width - 2 * border, height - 2 * border,
                                             radius > border ? radius - border : 0);
            const int px = left + x, py = top + y;
            if (px >= 0 && py >= 0 && px < target.width && py < target.height)
                target.pixel(px, py) = inner ? fill : rim;
        }
}

// Clipped at the right and bottom edges only, so left and top must not be negative.
void field(Paint& target, int left, int top, int width, int height, const Color& colour)
{
    for (int y = top; y < top + height && y < target.height; ++y)
        for (int x = left; x < left + width && x < target.width; ++x)
            target.pixel(x, y) = colour;
}

// Null without a device. The face comes from the shared font store, so the destructor hands it
// back with release instead of deleting it.
UserInterface::UIFont::Face* arial(int size, uint32_t flags)
{
    if (!D3D::Device::device)
        return nullptr;
    return UserInterface::UIFont::getShared().create(String(L"Arial"), size, 400, flags, -1.0f, vec2d(1.0f, -1.0f),
                                                      0.2f, clear);
}

// The text lies one layer above the panel, or the painted picture would compete with it. The
// caller owns it; the scoreboard's destructor deletes it.
UserInterface::Text* makeText(D3D::Device::SwapChain* view, UserInterface::UIFont::Face* font, const Color& colour,
                              int x, int y, UserInterface::Widget* parent)
{
    UserInterface::Text* text = new UserInterface::Text(view, font, Game::layer + 1, 0, 0, 0.5f, perFrame(0.1f));
    text->colour = colour;
    text->position = intvec2d(x, y);
    text->parent = parent;
    text->show();
    return text;
}

} // namespace

Game::Scoreboard::Scoreboard(D3D::Device::SwapChain* view, uint16_t iconResource, const String& key)
    : Panel(view, nullptr, Game::layer, 0.9f, perFrame(0.15f)), pointsLabel(nullptr), recordLabel(nullptr),
      clockState(clockIdle), largeFont(nullptr), smallFont(nullptr), timeText(nullptr), pointsText(nullptr),
      recordText(nullptr), icon(nullptr), whistle(nullptr), applause(nullptr), timeLeft(gameSeconds), points(0),
      record(0), clockStart(0), recordKey(key)
{
    timeChars[0] = pointsChars[0] = recordChars[0] = 0;
    whistle = DeskResources::loadSound(328, L"Whistle01");
    applause = DeskResources::loadSound(329, L"Applause01");
    // Without a view or device the fonts, texts and icon stay null. The show methods, updateLabels
    // and the destructor rely on that null to skip them.
    if (view && D3D::Device::device) {
        ownShader.blend = 1;
        ownShader.filter = D3DTEXF_POINT;
        paintPicture();
        setTexture(&picture);
        const Color iconKey = Color::ColorARGB(10, 66, 66, 66);
        iconTexture.loadImage(String(L"ScoreboardIconSmall"), String(L"bmp"), iconResource, &iconKey, 1, false,
                              D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
        icon = new UserInterface::Panel(view, nullptr, Game::layer + 1, 0.9f, perFrame(0.15f));
        icon->ownShader.blend = 1;
        icon->ownShader.filter = D3DTEXF_POINT;
        icon->setTexture(&iconTexture);
        largeFont = arial(27, 8);
        smallFont = arial(9, 0);
        timeText = makeText(view, largeFont, Color::ColorARGB(255, 255, 127, 0), 83, 2, this);
        pointsText = makeText(view, largeFont, Color::ColorARGB(255, 255, 0, 0), 16, 47, this);
        recordText = makeText(view, largeFont, Color::ColorARGB(255, 255, 0, 0), 192, 47, this);
        // The x of 0 is a placeholder: updateLabels sets it once the label's width is known.
        pointsLabel = makeText(view, smallFont, Color::ColorARGB(255, 255, 255, 255), 0, 31, this);
        recordLabel = makeText(view, smallFont, Color::ColorARGB(255, 255, 255, 255), 0, 31, this);
    }
    // The record is taken only when the stored value has exactly the four bytes addPoints writes;
    // a missing value or another size leaves it at 0.
    uint8_t stored[4] = {};
    if (WinShell::queryRegistryValue(Decoration::key, recordKey.getText(), stored, sizeof stored) == 4)
        memcpy(&record, stored, sizeof record);
    showTime();
    showNumbers();
    updateLabels();
    if (view) {
        fadeIn();
        if (icon) {
            icon->position = intvec2d(111, 53);
            icon->setParent(this);
            icon->show();
        }
    }
}

Game::Scoreboard::~Scoreboard()
{
    if (largeFont)
        UserInterface::UIFont::getShared().release(largeFont);
    if (smallFont)
        UserInterface::UIFont::getShared().release(smallFont);
    // Deleting null does nothing, so a scoreboard made without a view needs no tests here.
    delete icon;
    delete timeText;
    delete pointsText;
    delete recordText;
    delete pointsLabel;
    delete recordLabel;
    iconTexture.release();
    picture.release();
    DeskResources::freeSound(whistle);
    DeskResources::freeSound(applause);
}

// Paints back to front: the large panel, the small time panel centred on it at x = (250 - 110) / 2
// = 70, then the black fields for the time, points and record. The positions of the texts in the
// constructor and the label centres in updateLabels match these fields, so change them together.
void Game::Scoreboard::paintPicture()
{
    Paint paint(256, 128);
    paint.fill(clear);
    const Color grey = Color::ColorARGB(255, 66, 66, 66);
    const Color white = Color::ColorARGB(255, 255, 255, 255);
    const Color black = Color::ColorARGB(255, 0, 0, 0);
    roundedPanel(paint, 0, 0, 250, 100, 10, 3, grey, white);
    roundedPanel(paint, (250 - 110) / 2, 0, 110, 43, 4, 3, grey, white);
    field(paint, 73, 4, 103, 37, black);
    field(paint, 10, 50, 53, 34, black);
    field(paint, 187, 50, 53, 34, black);
    UserInterface::Button::textureFromPaint(picture, String(L"Scoreboard"), paint, true);
}

void Game::Scoreboard::play(Audio::File* sound)
{
    if (!sound)
        return;
    Audio::SoundData* data = Audio::SoundData::acquire(sound, 1, 2, 1);
    Audio::Sound2D::playOnce(Audio::SoundData::setupBuffers(data, false, true, false, false), 1.0f);
}

// Only notes the moment; update does the rest. Points and the shown time are left alone, since
// takeTimeOver has reset them after the previous game.
void Game::Scoreboard::startClock()
{
    clockState = clockStarted;
    clockStart = Game::clock();
}

void Game::Scoreboard::update()
{
    const DWORD now = Game::clock();
    // Unsigned subtraction, so the result stays right when the tick count wraps past its maximum.
    const DWORD elapsed = now - clockStart;
    if (clockState == clockStarted) {
        if (elapsed > 1000) {
            play(whistle);
            clockState = clockRunning;
            // The second before the whistle counts as played: the countdown starts at 179, and
            // clockStart moves to the whistle so that elapsed counts from there.
            timeLeft = gameSeconds - 1;
            clockStart = now;
            showTime();
        }
    } else if (clockState == clockRunning) {
        // 61500 ms after the whistle gives 179 - 61 = 118, shown as 1:58. The text is renewed only
        // when the second changes, and a late frame that would give a negative time shows nothing.
        const int left = gameSeconds - 1 - int(elapsed / 1000);
        if (left != timeLeft && left >= 0) {
            timeLeft = left;
            showTime();
        }
        // True from 179 whole seconds after the whistle, the moment left reaches 0. The state
        // stays clockOver until takeTimeOver collects it.
        if (elapsed / 1000 > DWORD(gameSeconds - 2))
            clockState = clockOver;
    }
}

bool Game::Scoreboard::takeTimeOver()
{
    // Going back to clockIdle is what makes the next call return false. The record is kept.
    if (clockState != clockOver)
        return false;
    clockState = clockIdle;
    timeLeft = gameSeconds;
    points = 0;
    showTime();
    showNumbers();
    return true;
}

void Game::Scoreboard::addPoints(int n)
{
    if (clockState != clockRunning)
        return;
    play(applause);
    points += n;
    // The running total is compared, so once the record is beaten each further gain raises and
    // stores it again. Without a key the new record lives in memory only.
    if (record < points) {
        record = points;
        if (Decoration::key) {
            const int32_t value = record;
            WinShell::setRegistryValue(Decoration::key, recordKey.getText(), &value, sizeof value, REG_BINARY);
        }
    }
    showNumbers();
}

void Game::Scoreboard::setRecord(int n)
{
    // Changes the shown record without writing it to the registry.
    record = n;
    showNumbers();
}

void Game::Scoreboard::showTime()
{
    // 179 gives 2:59 and 65 gives 1:05; the seconds are padded with a zero.
    swprintf(timeChars, 16, L"%i:%02i", timeLeft / 60, timeLeft % 60);
    if (timeText)
        timeText->setText(timeChars);
    if (Game::host)
        Game::host->redraw();
}

void Game::Scoreboard::showNumbers()
{
    // Padded with a space to two characters, so 7 becomes " 7"; larger numbers simply take more
    // room.
    swprintf(pointsChars, 16, L"%2i", points);
    swprintf(recordChars, 16, L"%2i", record);
    if (pointsText)
        pointsText->setText(pointsChars);
    if (recordText)
        recordText->setText(recordChars);
}

void Game::Scoreboard::updateLabels()
{
    if (!pointsLabel || !recordLabel)
        return;
    pointsLabel->setText(Game::host ? Game::host->text(L"Points").getText() : L"Points");
    recordLabel->setText(Game::host ? Game::host->text(L"Record").getText() : L"Record");
    // The widths are measured after the new texts are set, so calc has to come before getWidth. A
    // label 40 wide centred on 37 starts at 37 - 20 = 17.
    pointsLabel->calc();
    recordLabel->calc();
    pointsLabel->position.x = 37 - int(pointsLabel->getWidth() * 0.5f);
    recordLabel->position.x = 212 - int(recordLabel->getWidth() * 0.5f);
}

void Game::Scoreboard::draw()
{
    // Worked out at each draw, so the panel follows a resized view: a width of 1280 puts it at x =
    // 860.
    const int width = Game::host ? Game::host->viewWidth() : 0;
    position = intvec2d(width - 420, 15);
    Panel::draw();
}
