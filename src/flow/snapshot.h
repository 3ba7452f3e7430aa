// The snapshot of the whole game state at a frame's pump point, for the hosts' rollback: one list of
// every part a frame reads or writes (stateParts), saved, restored and compared as plain bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace flow {

// One part of the state: its name in reports and where the game keeps its bytes now. `keys` marks
// the keyboard's state (key tables, BIOS buffer, DOS's pending key): the network digest hashes
// those parts, so their bytes are the same on every machine that had the same deliveries.
struct StatePart {
    const char* name;
    void* live;
    std::size_t size;
    bool keys = false;
};

constexpr int STATE_PARTS = 35;

// Every part, in a fixed order, at the addresses the game uses now (the back buffer is on the heap).
// What the list leaves out on purpose is named in snapshot.cpp.
std::array<StatePart, STATE_PARTS> stateParts();

// The bytes of every part one after the other; saveSnapshot sizes it on first use.
struct Snapshot {
    std::vector<uint8_t> bytes;
};

std::size_t snapshotBytes();
void saveSnapshot(Snapshot& s);
// Puts every part back as it was saved. Called at a pump point of the same play (the back buffer
// and the sprite bank must be the ones that were saved).
void loadSnapshot(const Snapshot& s);
// The name of the first part whose state differs from `s`, or nullptr when every part is the same.
// Planes are compared field by field, so the padding of the record does not count.
const char* snapshotDifference(const Snapshot& s);

}  // namespace flow
