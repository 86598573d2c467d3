/*
 * Creates, copies and assigns the keyboard and pointer state, and copies the context handed out on
 * each pass. An inputContext owns two heap vectors of keyCount flags that are made with the object
 * and keep their size, so a copy gets vectors of its own and an assignment writes through the
 * existing ones. An updateContext holds its data directly, and its copies go member by member.
 */
#include "engine_types/system/inputEvent.h"

namespace NUX::SYSTEM::INPUT {

inputContext::inputContext()
    : keysDown_(std::make_unique<std::vector<keyField>>(keyCount)),
      keysPressed_(std::make_unique<std::vector<keyField>>(keyCount))
{
}

// Scans all 65536 flags on every call, so the cost is the same whether no key or ten are down.
std::size_t inputContext::getKeyDownCount() const
{
    std::size_t n = 0;
    for (const keyField& k : *keysDown_)
        n += k.cV() ? 1 : 0;
    return n;
}

inputContext::inputContext(const inputContext& other)
    : lastKey(other.lastKey), shift(other.shift), control(other.control), alt(other.alt),
      leftButton(other.leftButton), rightButton(other.rightButton), middleButton(other.middleButton),
      mouseX(other.mouseX), mouseY(other.mouseY), wheel(other.wheel), modifiers(other.modifiers), frame(other.frame),
      lastEventTime(other.lastEventTime), focus(other.focus), pending(other.pending),
      keysDown_(std::make_unique<std::vector<keyField>>(*other.keysDown_)),
      keysPressed_(std::make_unique<std::vector<keyField>>(*other.keysPressed_))
{
}

inputContext& inputContext::operator=(const inputContext& other)
{
    if (this == &other)
        return *this;
    // Writes into the existing fields instead of replacing the vector, so references handed out by
    // keyDown() stay valid. Until the loop ends, lastKey and the members assigned after it still
    // hold their old values.
    for (std::size_t i = 0; i < keyCount; ++i)
        (*keysDown_)[i] = (*other.keysDown_)[i];
    lastKey = other.lastKey;
    for (std::size_t i = 0; i < keyCount; ++i)
        (*keysPressed_)[i] = (*other.keysPressed_)[i];
    shift = other.shift;
    control = other.control;
    alt = other.alt;
    leftButton = other.leftButton;
    rightButton = other.rightButton;
    middleButton = other.middleButton;
    mouseX = other.mouseX;
    mouseY = other.mouseY;
    wheel = other.wheel;
    modifiers = other.modifiers;
    frame = other.frame;
    lastEventTime = other.lastEventTime;
    focus = other.focus;
    pending = other.pending;
    return *this;
}

inputContext::~inputContext() = default;

} // namespace NUX::SYSTEM::INPUT

namespace NUX::SYSTEM {

updateContext::updateContext(const updateContext& other)
    : elapsedSeconds(other.elapsedSeconds), totalSeconds(other.totalSeconds), frame(other.frame),
      viewportWidth(other.viewportWidth), viewportHeight(other.viewportHeight), paused(other.paused),
      window(other.window), events(other.events), updateRate(other.updateRate), drawRate(other.drawRate)
{
}

updateContext& updateContext::operator=(const updateContext& other)
{
    elapsedSeconds = other.elapsedSeconds;
    totalSeconds = other.totalSeconds;
    frame = other.frame;
    viewportWidth = other.viewportWidth;
    viewportHeight = other.viewportHeight;
    paused = other.paused;
    window = other.window;
    // Only the deque is guarded against self-assignment; the other members are simply assigned to
    // themselves in that case.
    if (this != &other)
        events = other.events;
    updateRate = other.updateRate;
    drawRate = other.drawRate;
    return *this;
}

} // namespace NUX::SYSTEM
