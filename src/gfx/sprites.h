// The sprite files "a" to "t" and the bank of twenty records they are read into at every game.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace gfx {

struct SpriteRecord {
    uint8_t cell[1024];  // 32 columns of 32 bytes: byte 32 * column + row
    uint8_t unused[48];  // loaded, never read
};
static_assert(sizeof(SpriteRecord) == 1072, "sprite files hold 1072-byte records");

constexpr int SPRITE_SLOTS = 20;
constexpr int EXPLOSION_FIRST_SLOT = 12;
constexpr int BULLET_SLOT = 13;
constexpr int TOWER_SLOT = 18;
constexpr int CLOUD_SLOT = 19;

extern std::array<SpriteRecord, SPRITE_SLOTS> spriteBank;  // slots 0..19

// The bank's cells turned row by row, for the draws: cell[row][column] is byte 32 * column + row
// of the slot's cell, and shown[row][column] is FFh where a bullet drawn with the slot shows that
// pixel (its opacity cell (2 * column + 1, 2 * row + 1) is non-zero), 0 where it does not.
// loadSprite and recolourCloud keep them up to date for the bank's slots; code that writes
// spriteBank itself calls transposeSprites afterwards.
struct SpriteRows {
    uint8_t cell[32][32];
    uint8_t shown[11][11];
};
extern std::array<SpriteRows, SPRITE_SLOTS> spriteRows;

void transposeSprite(int slot);
void transposeSprites();
// The bank slot that `sprite` is, or -1 for a record outside the bank.
int bankSlot(const SpriteRecord& sprite);

// Reads the first record of the named file; a failure ends the program with the run-time error
// (2 missing, 5 refused, 100 shorter than a record), the game's keyboard handler removed first.
void loadSprite(std::string_view name, SpriteRecord& record);
void loadSpriteBank();  // "a" .. "t" into slots 0..19
std::string spriteFileName(int slot);  // "a" for slot 0 to "t" for slot 19

void resetSprites();

}  // namespace gfx
