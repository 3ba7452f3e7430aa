// The sprite bank and the loading of the twenty sprite files.
#include "gfx/sprites.h"

#include <functional>
#include <string>

#include "input/keyboard.h"
#include "platform/dos.h"

namespace gfx {

// Reads the sprite files into spriteBank and keeps a row-by-row copy of each record in spriteRows.
// loadSpriteBank takes the slots in order; loadSprite opens, reads and closes one file, then asks
// bankSlot whether the record lies in the bank, so that its copy is rebuilt at once. Any error
// goes to failLoading, which does not return.
std::array<SpriteRecord, SPRITE_SLOTS> spriteBank{};
std::array<SpriteRows, SPRITE_SLOTS> spriteRows{};

namespace {

[[noreturn]] void failLoading(uint16_t code, std::string_view name)
{
    // The handler is installed while the files are read; the prompt needs its keyboard back.
    if (input::keyboardHandlerInstalled())
        input::restoreKeyboardHandler();
    platform::runtimeError(static_cast<uint8_t>(code), "sprite file \"" + std::string(name) + "\"");
}

}  // namespace

void loadSprite(std::string_view name, SpriteRecord& record)
{
    // Opened for reading only, so that a read-only copy of the game's files loads.
    uint16_t handle = 0;
    if (const uint16_t error = platform::dosOpen(name, platform::ACCESS_READ, handle))
        failLoading(error, name);
    uint16_t bytesRead = 0;
    if (const uint16_t error = platform::dosRead(handle, &record, sizeof(SpriteRecord), bytesRead))
        failLoading(error, name);
    // A read that meets the end of the file early reports no error, only a smaller count, so the
    // length needs its own test.
    if (bytesRead < sizeof(SpriteRecord))
        failLoading(platform::RTE_RECORD_SHORT, name);
    if (const uint16_t error = platform::dosClose(handle))
        failLoading(error, name);
    // A record outside the bank has no entry in spriteRows, so it is loaded without a copy.
    if (const int slot = bankSlot(record); slot >= 0)
        transposeSprite(slot);
}

void loadSpriteBank()
{
    for (int slot = 0; slot < SPRITE_SLOTS; ++slot)
        loadSprite(spriteFileName(slot), spriteBank[static_cast<size_t>(slot)]);
}

std::string spriteFileName(int slot)
{
    return std::string(1, static_cast<char>('a' + slot));
}

void transposeSprite(int slot)
{
    const SpriteRecord& sprite = spriteBank[static_cast<size_t>(slot)];
    SpriteRows& rows = spriteRows[static_cast<size_t>(slot)];
    for (int column = 0; column < 32; ++column)
        for (int row = 0; row < 32; ++row)
            rows.cell[row][column] = sprite.cell[32 * column + row];
    // Samples the odd cells 1 to 21 both ways: column 10, row 0 looks at byte 32 * 21 + 1 = 673.
    for (int column = 0; column < 11; ++column)
        for (int row = 0; row < 11; ++row)
            rows.shown[row][column] = sprite.cell[32 * (2 * column + 1) + 2 * row + 1] != 0 ? 0xFF : 0;
}

void transposeSprites()
{
    for (int slot = 0; slot < SPRITE_SLOTS; ++slot)
        transposeSprite(slot);
}

int bankSlot(const SpriteRecord& sprite)
{
    // std::less orders unrelated pointers too, which the built-in < does not promise for a record
    // outside the array.
    const std::less<const SpriteRecord*> before;
    const SpriteRecord* first = spriteBank.data();
    if (before(&sprite, first) || !before(&sprite, first + SPRITE_SLOTS))
        return -1;
    return static_cast<int>(&sprite - first);
}

void resetSprites()
{
    spriteBank = {};
    spriteRows = {};
}

}  // namespace gfx
