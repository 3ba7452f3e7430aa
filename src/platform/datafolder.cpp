// The choice of the folder the sprite files are read from.
#include "platform/datafolder.h"

#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <climits>
#include <filesystem>

namespace platform {

namespace {

std::string chosen;  // "" = the current folder
std::string hint;

// Anything under the name counts (a FIFO, a dangling link): the current folder's files are the
// ones reported on when they cannot be read, never silently passed over.
bool exists(const std::string& path)
{
    struct stat info {};
#ifdef _WIN32
    return stat(path.c_str(), &info) == 0;
#else
    return lstat(path.c_str(), &info) == 0;
#endif
}

bool holdsAny(const std::string& folder, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        if (exists(folder.empty() ? name : folder + "/" + name))
            return true;
    return false;
}

bool isBareName(std::string_view name)
{
#ifdef _WIN32
    return name.find_first_of("/\\:") == std::string_view::npos;
#else
    return name.find('/') == std::string_view::npos;
#endif
}

std::string currentFolder()
{
    char buffer[PATH_MAX + 1] = {};
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

}  // namespace

std::string programFolder()
{
#if defined(_WIN32)
    char buffer[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return "";
    std::string path(buffer, n);
    const std::size_t end = path.find_last_of("/\\");
    return end == std::string::npos ? "" : path.substr(0, end);
#elif defined(__EMSCRIPTEN__)
    return "";  // the page's files are in its current folder
#else
    char buffer[PATH_MAX + 1] = {};
    const ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0)
        return "";
    std::string path(buffer, static_cast<std::size_t>(n));
    const std::size_t end = path.rfind('/');
    return end == std::string::npos ? "" : path.substr(0, end == 0 ? 1 : end);
#endif
}

void chooseDataFolder(std::string_view program, const std::vector<std::string>& names)
{
    resetDataFolder();
    if (holdsAny("", names))
        return;
    std::vector<std::string> folders;
    if (const std::string own = programFolder(); !own.empty()) {
        folders.push_back(own + "/data");  // the build tree: the program beside its data folder
#ifdef ZEPHYRA_INSTALLED_DATA
        // the install: the same relative place from the program as when it was installed
        folders.push_back(std::filesystem::path(own + "/" ZEPHYRA_INSTALLED_DATA).lexically_normal().generic_string());
#endif
    }
    for (const std::string& folder : folders)
        if (holdsAny(folder, names)) {
            chosen = folder;
            return;
        }
    hint = std::string(program) + ": the sprite files are in none of these folders: " + currentFolder();
    for (const std::string& folder : folders)
        hint += ", " + folder;
}

std::string dataPath(std::string_view name)
{
    if (chosen.empty() || !isBareName(name))
        return std::string(name);
    return chosen + "/" + std::string(name);
}

const std::string& dataFolderHint()
{
    return hint;
}

void resetDataFolder()
{
    chosen.clear();
    hint.clear();
}

}  // namespace platform
