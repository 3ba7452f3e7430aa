// (being written)
#include "input/bindings.h"
namespace input {
const std::array<KeyBinding, 9> keyBindings{};
void applyKeyBindings() {}
}  // namespace input
