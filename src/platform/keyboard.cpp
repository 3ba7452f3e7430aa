// The emulated keyboard controller, interrupt controller and vector 9, and the BIOS keyboard
// routine behind them: shift and lock flags, US-layout translation, the type-ahead buffer.
#include "platform/keyboard.h"

#include "platform/host.h"

namespace platform {

uint32_t endOfInterruptCount = 0;
InterruptRoutine vector9 = biosKeyboardInterrupt;
uint8_t port60 = 0;
int pauseBytesLeft = 0;

namespace {

// More of the BIOS data area: the second flags byte (left Ctrl/Alt and lock keys held), the
// Alt + keypad number being typed, the buffer start and end, and the extended-keyboard flags.
constexpr uint16_t BDA_KEYBOARD_FLAGS_2 = 0x18;
constexpr uint16_t BDA_ALT_NUMBER = 0x19;
constexpr uint16_t BDA_BUFFER_HEAD = 0x1A, BDA_BUFFER_TAIL = 0x1C;
constexpr uint16_t BUFFER_START = 0x1E, BUFFER_END = 0x3E;
constexpr uint16_t BDA_BUFFER_START = 0x80, BDA_BUFFER_END = 0x82;
constexpr uint16_t BDA_KEYBOARD_FLAGS_3 = 0x96;

constexpr uint8_t HELD_LEFT_CTRL = 0x01, HELD_LEFT_ALT = 0x02, HELD_SCROLL = 0x10, HELD_NUM = 0x20,
                  HELD_CAPS = 0x40;
[[maybe_unused]] constexpr uint8_t HELD_INSERT = 0x80;  // the byte's last bit, for the record: no key here sets it
constexpr uint8_t LAST_E0 = 0x02, HELD_RIGHT_CTRL = 0x04, HELD_RIGHT_ALT = 0x08, ENHANCED = 0x10;

// The data area as the machine comes up: empty buffer, no shift or lock state.
constexpr std::array<uint8_t, 256> powerOnDataArea()
{
    std::array<uint8_t, 256> area{};
    area[BDA_BUFFER_HEAD] = area[BDA_BUFFER_TAIL] = area[BDA_BUFFER_START] = BUFFER_START;
    area[BDA_BUFFER_END] = BUFFER_END;
    area[BDA_KEYBOARD_FLAGS_3] = ENHANCED;
    return area;
}

uint16_t word(uint16_t offset)
{
    return static_cast<uint16_t>(biosDataArea[offset] | biosDataArea[offset + 1] << 8);
}

void setWord(uint16_t offset, uint16_t value)
{
    biosDataArea[offset] = static_cast<uint8_t>(value);
    biosDataArea[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// Puts scan << 8 | character at the tail; a full buffer drops the key, and 0 is no key.
void storeKey(uint16_t key)
{
    if (key == 0)
        return;
    const uint16_t tail = word(BDA_BUFFER_TAIL);
    uint16_t next = static_cast<uint16_t>(tail + 2);
    if (next >= BUFFER_END)
        next = BUFFER_START;
    if (next == word(BDA_BUFFER_HEAD))
        return;
    setWord(tail, key);
    setWord(BDA_BUFFER_TAIL, next);
}

// The keys of the main block and the function keys: what each gives plain, with Shift, with Ctrl
// and with Alt, as scan << 8 | character; 0 means the combination gives no key.
struct Translation {
    uint16_t normal, shift, ctrl, alt;
};
constexpr uint8_t LAST_TABLE_CODE = 0x58;
constexpr Translation translations[LAST_TABLE_CODE + 1] = {
    {0, 0, 0, 0},                                  // 00
    {0x011B, 0x011B, 0x011B, 0x0100},              // Esc
    {0x0231, 0x0221, 0, 0x7800},                   // 1 !
    {0x0332, 0x0340, 0x0300, 0x7900},              // 2 @
    {0x0433, 0x0423, 0, 0x7A00},                   // 3 #
    {0x0534, 0x0524, 0, 0x7B00},                   // 4 $
    {0x0635, 0x0625, 0, 0x7C00},                   // 5 %
    {0x0736, 0x075E, 0x071E, 0x7D00},              // 6 ^
    {0x0837, 0x0826, 0, 0x7E00},                   // 7 &
    {0x0938, 0x092A, 0, 0x7F00},                   // 8 *
    {0x0A39, 0x0A28, 0, 0x8000},                   // 9 (
    {0x0B30, 0x0B29, 0, 0x8100},                   // 0 )
    {0x0C2D, 0x0C5F, 0x0C1F, 0x8200},              // - _
    {0x0D3D, 0x0D2B, 0, 0x8300},                   // = +
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},              // Backspace
    {0x0F09, 0x0F00, 0x9400, 0xA500},              // Tab
    {0x1071, 0x1051, 0x1011, 0x1000},              // q
    {0x1177, 0x1157, 0x1117, 0x1100},              // w
    {0x1265, 0x1245, 0x1205, 0x1200},              // e
    {0x1372, 0x1352, 0x1312, 0x1300},              // r
    {0x1474, 0x1454, 0x1414, 0x1400},              // t
    {0x1579, 0x1559, 0x1519, 0x1500},              // y
    {0x1675, 0x1655, 0x1615, 0x1600},              // u
    {0x1769, 0x1749, 0x1709, 0x1700},              // i
    {0x186F, 0x184F, 0x180F, 0x1800},              // o
    {0x1970, 0x1950, 0x1910, 0x1900},              // p
    {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},              // [ {
    {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},              // ] }
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},              // Enter
    {0, 0, 0, 0},                                  // Ctrl
    {0x1E61, 0x1E41, 0x1E01, 0x1E00},              // a
    {0x1F73, 0x1F53, 0x1F13, 0x1F00},              // s
    {0x2064, 0x2044, 0x2004, 0x2000},              // d
    {0x2166, 0x2146, 0x2106, 0x2100},              // f
    {0x2267, 0x2247, 0x2207, 0x2200},              // g
    {0x2368, 0x2348, 0x2308, 0x2300},              // h
    {0x246A, 0x244A, 0x240A, 0x2400},              // j
    {0x256B, 0x254B, 0x250B, 0x2500},              // k
    {0x266C, 0x264C, 0x260C, 0x2600},              // l
    {0x273B, 0x273A, 0, 0x2700},                   // ; :
    {0x2827, 0x2822, 0, 0x2800},                   // ' "
    {0x2960, 0x297E, 0, 0x2900},                   // ` ~
    {0, 0, 0, 0},                                  // left Shift
    {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},              // \ |
    {0x2C7A, 0x2C5A, 0x2C1A, 0x2C00},              // z
    {0x2D78, 0x2D58, 0x2D18, 0x2D00},              // x
    {0x2E63, 0x2E43, 0x2E03, 0x2E00},              // c
    {0x2F76, 0x2F56, 0x2F16, 0x2F00},              // v
    {0x3062, 0x3042, 0x3002, 0x3000},              // b
    {0x316E, 0x314E, 0x310E, 0x3100},              // n
    {0x326D, 0x324D, 0x320D, 0x3200},              // m
    {0x332C, 0x333C, 0, 0x3300},                   // , <
    {0x342E, 0x343E, 0, 0x3400},                   // . >
    {0x352F, 0x353F, 0, 0x3500},                   // / ?
    {0, 0, 0, 0},                                  // right Shift
    {0x372A, 0x372A, 0x9600, 0x3700},              // keypad *
    {0, 0, 0, 0},                                  // Alt
    {0x3920, 0x3920, 0x3920, 0x3920},              // Space
    {0, 0, 0, 0},                                  // Caps Lock
    {0x3B00, 0x5400, 0x5E00, 0x6800},              // F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},              // F2
    {0x3D00, 0x5600, 0x6000, 0x6A00},              // F3
    {0x3E00, 0x5700, 0x6100, 0x6B00},              // F4
    {0x3F00, 0x5800, 0x6200, 0x6C00},              // F5
    {0x4000, 0x5900, 0x6300, 0x6D00},              // F6
    {0x4100, 0x5A00, 0x6400, 0x6E00},              // F7
    {0x4200, 0x5B00, 0x6500, 0x6F00},              // F8
    {0x4300, 0x5C00, 0x6600, 0x7000},              // F9
    {0x4400, 0x5D00, 0x6700, 0x7100},              // F10
    {0, 0, 0, 0},                                  // Num Lock
    {0, 0, 0, 0},                                  // Scroll Lock
    {0, 0, 0, 0},                                  // keypad 7 .. keypad . are handled apart
    {0, 0, 0, 0}, {0, 0, 0, 0},
    {0x4A2D, 0x4A2D, 0x8E00, 0x4A00},              // keypad -
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
    {0x4E2B, 0x4E2B, 0x9000, 0x4E00},              // keypad +
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
    {0, 0, 0, 0},                                  // 54: SysRq does nothing here
    {0, 0, 0, 0},                                  // 55
    {0x565C, 0x567C, 0x561C, 0x5600},              // the key between left Shift and Z: \ |
    {0x8500, 0x8700, 0x8900, 0x8B00},              // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},              // F12
};
static_assert(translations[0x39].normal == 0x3920 && translations[0x4E].normal == 0x4E2B &&
              translations[LAST_TABLE_CODE].normal == 0x8600, "every row sits at its scan code");

// The keypad's digit keys 47h..53h (not 4Ah and 4Eh): digit, then the key's code with Ctrl.
struct KeypadKey {
    char digit;  // 0: not a digit key
    uint8_t ctrlCode;
    uint8_t altGreyCode;  // the grey twin with Alt
};
constexpr uint8_t KEYPAD_FIRST = 0x47;
constexpr KeypadKey keypad[] = {
    {'7', 0x77, 0x97}, {'8', 0x8D, 0x98}, {'9', 0x84, 0x99}, {0, 0, 0},
    {'4', 0x73, 0x9B}, {'5', 0x8F, 0}, {'6', 0x74, 0x9D}, {0, 0, 0},
    {'1', 0x75, 0x9F}, {'2', 0x91, 0xA0}, {'3', 0x76, 0xA1}, {'0', 0x92, 0xA2}, {'.', 0x93, 0xA3},
};

bool isKeypadKey(uint8_t code)
{
    return code >= KEYPAD_FIRST && code <= 0x53 && keypad[code - KEYPAD_FIRST].digit != 0;
}

uint8_t& flags()
{
    return biosDataArea[BDA_KEYBOARD_FLAGS];
}

bool shiftDown()
{
    return (flags() & (FLAG_LEFT_SHIFT | FLAG_RIGHT_SHIFT)) != 0;
}

void setFlag(uint8_t& byte, uint8_t bit, bool on)
{
    byte = static_cast<uint8_t>(on ? byte | bit : byte & ~bit);
}

// Ctrl and Alt are down while either twin is: the left ones are kept in the second flags byte,
// the right ones in the extended-keyboard byte.
void updateCtrlAlt()
{
    const uint8_t left = biosDataArea[BDA_KEYBOARD_FLAGS_2], right = biosDataArea[BDA_KEYBOARD_FLAGS_3];
    setFlag(flags(), FLAG_CTRL, ((left & HELD_LEFT_CTRL) | (right & HELD_RIGHT_CTRL)) != 0);
    setFlag(flags(), FLAG_ALT, ((left & HELD_LEFT_ALT) | (right & HELD_RIGHT_ALT)) != 0);
}

// A lock key toggles its state on the make that presses it, not on the repeats while it is held.
void lockKey(uint8_t flag, uint8_t held, bool make)
{
    uint8_t& held2 = biosDataArea[BDA_KEYBOARD_FLAGS_2];
    if (!make) {
        setFlag(held2, held, false);
        return;
    }
    if (held2 & held)
        return;
    held2 = static_cast<uint8_t>(held2 | held);
    flags() = static_cast<uint8_t>(flags() ^ flag);
}

// Shift, Ctrl, Alt and the lock keys; true when the code was one of them.
bool shiftKey(uint8_t code, bool make, bool extended)
{
    uint8_t& held2 = biosDataArea[BDA_KEYBOARD_FLAGS_2];
    uint8_t& held3 = biosDataArea[BDA_KEYBOARD_FLAGS_3];
    switch (code) {
    case 0x2A:
    case 0x36:
        if (!extended)  // E0 2A / E0 36 are the fake shifts some keyboards add: ignored
            setFlag(flags(), code == 0x2A ? FLAG_LEFT_SHIFT : FLAG_RIGHT_SHIFT, make);
        return true;
    case 0x1D:
        if (extended)
            setFlag(held3, HELD_RIGHT_CTRL, make);
        else
            setFlag(held2, HELD_LEFT_CTRL, make);
        updateCtrlAlt();
        return true;
    case 0x38:
        if (extended)
            setFlag(held3, HELD_RIGHT_ALT, make);
        else
            setFlag(held2, HELD_LEFT_ALT, make);
        updateCtrlAlt();
        if (!make && !(flags() & FLAG_ALT) && biosDataArea[BDA_ALT_NUMBER] != 0) {
            storeKey(biosDataArea[BDA_ALT_NUMBER]);  // Alt + keypad digits: the typed code, scan 0
            biosDataArea[BDA_ALT_NUMBER] = 0;
        }
        return true;
    case 0x3A:
        lockKey(FLAG_CAPS_LOCK, HELD_CAPS, make);
        return true;
    case 0x45:
        if (!extended)
            lockKey(FLAG_NUM_LOCK, HELD_NUM, make);
        return true;
    case 0x46:
        if (!extended && !(flags() & FLAG_CTRL))  // Ctrl + Scroll Lock is Break: nothing here
            lockKey(FLAG_SCROLL_LOCK, HELD_SCROLL, make);
        return true;
    default:
        return false;
    }
}

// The grey keys and the keypad's Enter and '/', sent with the E0 prefix.
void extendedMake(uint8_t code)
{
    const uint8_t f = flags();
    if (code == 0x1C) {
        storeKey(f & FLAG_ALT ? 0xA600 : f & FLAG_CTRL ? 0xE00A : 0xE00D);
        return;
    }
    if (code == 0x35) {
        storeKey(f & FLAG_ALT ? 0xA400 : f & FLAG_CTRL ? 0x9500 : 0xE02F);
        return;
    }
    if (!isKeypadKey(code) || code == 0x4C)
        return;  // Print Screen, Break, the system keys: nothing here
    const KeypadKey& k = keypad[code - KEYPAD_FIRST];
    if (code == 0x53 && (f & FLAG_CTRL) && (f & FLAG_ALT))
        return;  // Ctrl+Alt+Del restarts nothing here
    if (code == 0x52 && !(f & (FLAG_CTRL | FLAG_ALT)))
        flags() = static_cast<uint8_t>(flags() ^ FLAG_INSERT);
    if (f & FLAG_ALT)
        storeKey(static_cast<uint16_t>(k.altGreyCode << 8));
    else if (f & FLAG_CTRL)
        storeKey(static_cast<uint16_t>(k.ctrlCode << 8 | 0xE0));
    else
        storeKey(static_cast<uint16_t>(code << 8 | 0xE0));
}

void keypadMake(uint8_t code)
{
    const uint8_t f = flags();
    const KeypadKey& k = keypad[code - KEYPAD_FIRST];
    if (f & FLAG_ALT) {
        if (k.digit != '.')
            biosDataArea[BDA_ALT_NUMBER] = static_cast<uint8_t>(biosDataArea[BDA_ALT_NUMBER] * 10 + (k.digit - '0'));
        return;
    }
    if (f & FLAG_CTRL) {
        storeKey(static_cast<uint16_t>(k.ctrlCode << 8));
        return;
    }
    const bool digits = ((f & FLAG_NUM_LOCK) != 0) != shiftDown();
    if (digits) {
        storeKey(static_cast<uint16_t>(code << 8 | static_cast<uint8_t>(k.digit)));
        return;
    }
    if (code == 0x52)
        flags() = static_cast<uint8_t>(flags() ^ FLAG_INSERT);
    storeKey(static_cast<uint16_t>(code << 8));
}

void make(uint8_t code)
{
    if (isKeypadKey(code)) {
        keypadMake(code);
        return;
    }
    if (code > LAST_TABLE_CODE)
        return;
    const Translation& t = translations[code];
    const uint8_t f = flags();
    if (f & FLAG_ALT) {
        storeKey(t.alt);
        return;
    }
    if (f & FLAG_CTRL) {
        storeKey(t.ctrl);
        return;
    }
    uint16_t key = shiftDown() ? t.shift : t.normal;
    const char c = static_cast<char>(key & 0xFF);
    if (f & FLAG_CAPS_LOCK && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
        key = shiftDown() ? t.normal : t.shift;  // Caps Lock swaps the case of letters only
    storeKey(key);
}

}  // namespace

std::array<uint8_t, 256> biosDataArea = powerOnDataArea();

InterruptRoutine getInterruptVector9()
{
    return vector9;
}

void setInterruptVector9(InterruptRoutine routine)
{
    vector9 = routine;
}

uint8_t inPort60()
{
    return port60;
}

void outPort60(uint8_t value)
{
    port60 = value;
}

void outPort20(uint8_t value)
{
    if (value == 0x20)
        ++endOfInterruptCount;
}

void biosKeyboardInterrupt()
{
    const uint8_t byte = inPort60();
    uint8_t& flags3 = biosDataArea[BDA_KEYBOARD_FLAGS_3];
    // Ctrl+Break, SysRq and Print Screen have no routine of their own here.
    if (pauseBytesLeft > 0) {
        --pauseBytesLeft;
    } else if (byte == 0xE1) {
        pauseBytesLeft = 2;  // E1 1D 45 and E1 9D C5: Pause is swallowed whole
    } else if (byte == 0xE0) {
        flags3 = static_cast<uint8_t>(flags3 | LAST_E0);
    } else {
        const bool extended = (flags3 & LAST_E0) != 0;
        flags3 = static_cast<uint8_t>(flags3 & ~LAST_E0);
        const bool isMake = byte < 0x80;
        const uint8_t code = byte & 0x7F;
        if (!shiftKey(code, isMake, extended) && isMake) {
            if (extended)
                extendedMake(code);
            else
                make(code);
        }
    }
    outPort20(0x20);
}

void keyboardByte(uint8_t byte)
{
    port60 = byte;
    if (vector9)
        vector9();
}

bool biosKeyAvailable()
{
    return word(BDA_BUFFER_HEAD) != word(BDA_BUFFER_TAIL);
}

uint16_t biosReadKey()
{
    while (!biosKeyAvailable())
        host::pumpWait();
    const uint16_t head = word(BDA_BUFFER_HEAD);
    uint16_t key = word(head);
    uint16_t next = static_cast<uint16_t>(head + 2);
    if (next >= BUFFER_END)
        next = BUFFER_START;
    setWord(BDA_BUFFER_HEAD, next);
    // This service hands out the grey keys as the older keyboard's keys: character 0 for the
    // grey cursor keys, scan code 1Ch or 35h for keypad Enter and '/'.
    if ((key & 0xFF) == 0xE0 && (key >> 8) != 0)
        key &= 0xFF00;
    if ((key >> 8) == 0xE0)
        key = static_cast<uint16_t>(((key & 0xFF) == '/' ? 0x3500 : 0x1C00) | (key & 0xFF));
    return key;
}

void resetKeyboardHardware()
{
    vector9 = biosKeyboardInterrupt;
    port60 = 0;
    pauseBytesLeft = 0;
    endOfInterruptCount = 0;
    biosDataArea = powerOnDataArea();
}

}  // namespace platform
