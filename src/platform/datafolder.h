// Where the game's files are read from: the current folder first, else the program's own data
// folder, so that the build tree's and the installed program start from any folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The absolute folder of the running program's file, "" when it cannot be told.
std::string programFolder();

// Chooses where bare file names are read from: the current folder when it holds any of `names`,
// else the first of the program's own data folders that holds one (its "data" folder in the build
// tree, the installed data folder relative to the installed program). When none does, the current
// folder stays, and a missing file's run-time error is followed by a line on standard error that
// names the folders looked in, headed by `program`.
void chooseDataFolder(std::string_view program, const std::vector<std::string>& names);
// The path a file the game opens for reading is read from: a bare name in the chosen folder, any
// other path as it is.
std::string dataPath(std::string_view name);
// The line that says where the files were looked for, "" when they were found.
const std::string& dataFolderHint();
void resetDataFolder();  // the current folder only, no hint (for tests)

}  // namespace platform
