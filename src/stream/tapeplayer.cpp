// The tape player: frame steps wait at the head of the tape until their frame of the current play
// (or of the play they name) has come; one wait step answers each blocking read.
#include "stream/tapeplayer.h"

#include <algorithm>
#include <vector>

namespace stream::tape {

namespace {

struct Player {
    std::vector<platform::TapeStep> steps;
    std::size_t next = 0;
    bool loaded = false;
    long idleFrames = 0;        // frames of play ended since a step was last taken, with none due in them
    long sinceStep = 0;         // frames of play ended since a step was last taken, whatever the next one is
    bool usedUpBefore = false;  // the tape was used up at an earlier pump point
    long maxIdleFrames = MAX_IDLE_FRAMES;
    bool endsWhenUsedUp = false;
    std::string limitNote;
};

Player player;

bool usedUp()
{
    return player.next >= player.steps.size();
}

Outcome stop(int status, const std::string& why)
{
    Outcome o;
    o.kind = Outcome::Kind::Stop;
    o.status = status;
    o.why = why;
    return o;
}

bool frameStepDueNow()
{
    return !usedUp() &&
           platform::frameStepDue(player.steps[player.next], clock().plays, delayPoint().index);
}

}  // namespace

bool load(const std::string& text, std::string& error)
{
    reset();
    player.loaded = platform::parseTape(text, player.steps, error);
    if (!player.loaded)
        player.steps.clear();
    return player.loaded;
}

bool loaded()
{
    return player.loaded;
}

void setRules(long maxIdleFrames, bool endsWhenUsedUp, const std::string& limitNote)
{
    player.maxIdleFrames = maxIdleFrames;
    player.endsWhenUsedUp = endsWhenUsedUp;
    player.limitNote = limitNote;
}

Outcome atDelay()
{
    if (clock().plays == 0)
        return {};  // no frame step before the first play
    if (player.endsWhenUsedUp && player.usedUpBefore)  // the last step's frame has been shown
        return stop(0, "the replay is over");
    while (frameStepDueNow()) {
        player.idleFrames = player.sinceStep = 0;
        deliver(player.steps[player.next++].bytes);
    }
    player.usedUpBefore = usedUp();
    return {};
}

Outcome atReadCheck()
{
    if (usedUp())
        return player.endsWhenUsedUp ? stop(0, "the replay is over")
                                     : stop(TAPE_STOP, "the tape is used up and the program waits for a key");
    const platform::TapeStep& step = player.steps[player.next];
    if (step.frame >= 0)
        return stop(TAPE_STOP, "the program waits for a key, but the next step (tape line " +
                                   std::to_string(step.line) + ") is for frame " + std::to_string(step.frame) +
                                   (step.game ? " of game " + std::to_string(step.game) : ""));
    return {};
}

Outcome atRead()
{
    Outcome o = atReadCheck();
    if (o.kind != Outcome::Kind::Delivered)
        return o;
    player.idleFrames = player.sinceStep = 0;
    deliver(player.steps[player.next++].bytes);
    player.usedUpBefore = usedUp();
    return o;
}

Bytes takeDueFrameSteps(bool live)
{
    Bytes own;
    while (live && frameStepDueNow()) {
        const Bytes& bytes = player.steps[player.next++].bytes;
        own.insert(own.end(), bytes.begin(), bytes.end());
        player.idleFrames = player.sinceStep = 0;
    }
    return own;
}

// Kept as it was: a wait step taken in a network game does not restart the count of idle frames.
Bytes takeWaitStep(bool live)
{
    if (!live || usedUp() || player.steps[player.next].frame >= 0)
        return {};
    return player.steps[player.next++].bytes;
}

Outcome readFault()
{
    Outcome o = atReadCheck();
    if (o.kind != Outcome::Kind::Stop)  // a wait step the network could not take: the run cannot go on either
        o = stop(TAPE_STOP, "the program waits for a key that no machine sends");
    return o;
}

// A tape used up during play, or one whose next step waits for the program to block (which a
// play that never pauses never does), or is for a later play, would let the game run on for ever.
Outcome frameEnded(bool counts)
{
    if (!player.loaded || clock().plays == 0 || !counts)
        return {};
    const bool over = usedUp();
    const platform::TapeStep* step = over ? nullptr : &player.steps[player.next];
    const bool laterGame = step && step->game > clock().plays;
    // A frame step of this play that long after the step before it is a damaged frame number: no
    // recorded play goes that many frames without a key, and a replay would wait for it for days.
    const long gap = std::max(player.maxIdleFrames, MAX_IDLE_FRAMES);
    if (step && step->frame >= 0 && !laterGame && ++player.sinceStep >= gap)
        return stop(TAPE_STOP, "the next step (tape line " + std::to_string(step->line) + ") is for frame " +
                                   std::to_string(step->frame) + " and " + std::to_string(gap) +
                                   " frames have run since the step before it" + player.limitNote);
    if (!(over || step->frame < 0 || laterGame) || ++player.idleFrames < player.maxIdleFrames)
        return {};
    return stop(TAPE_STOP, std::string(over        ? "the tape is used up"
                                       : laterGame ? "the next step is for a later game"
                                                   : "the next step waits for the program to block") +
                               " and " + std::to_string(player.maxIdleFrames) + " more frames have run" +
                               player.limitNote);
}

void reset()
{
    const long maxIdle = player.maxIdleFrames;
    const bool ends = player.endsWhenUsedUp;
    const std::string note = player.limitNote;
    player = Player();
    setRules(maxIdle, ends, note);
}

}  // namespace stream::tape
