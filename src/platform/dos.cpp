// The emulated DOS and run-time library: console output and line input, read-without-echo,
// files on the real file system with DOS error numbers, exit and the run-time error report.
#include "platform/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#ifdef _WIN32  // files are bytes, and the POSIX-only flags have no meaning there
constexpr int OPEN_FLAGS = O_BINARY | O_NOINHERIT;
#else
constexpr int OPEN_FLAGS = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
#endif

#include "platform/datafolder.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace platform {

bool scanCodePending = false;
uint8_t pendingScanCode = 0;

namespace {

// Handles 0 to 4 are the standard devices; files get 5 up to the FILES limit.
constexpr uint16_t FIRST_FILE_HANDLE = 5;
constexpr uint16_t HANDLE_LIMIT = 20;
int openFiles[HANDLE_LIMIT] = {};  // 0 = free, else POSIX descriptor + 1
uint8_t openAccess[HANDLE_LIMIT] = {};

void consoleOut(char c)
{
    teletype(c);
    if (c != '\r')
        host::consoleCharacter(c);
}

void echoLineEnd()
{
    teletype('\r');
    teletype('\n');
    host::consoleCharacter('\n');
}

bool validHandle(uint16_t handle)
{
    return handle >= FIRST_FILE_HANDLE && handle < HANDLE_LIMIT && openFiles[handle] != 0;
}

uint16_t errorOf(int error)
{
    switch (error) {
    case ENOENT:
        return DOS_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
        return DOS_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
        return DOS_TOO_MANY_FILES;
    case EBADF:
        return DOS_INVALID_HANDLE;
    default:  // EACCES, EPERM, EROFS, EISDIR, ETXTBSY and the rest: access refused
        return DOS_ACCESS_DENIED;
    }
}

}  // namespace

void writeText(std::string_view text)
{
    for (char c : text)
        consoleOut(c);
}

void writeInteger(int32_t value, int width)
{
    const std::string digits = std::to_string(value);
    for (int i = static_cast<int>(digits.size()); i < width; ++i)
        consoleOut(' ');
    writeText(digits);
}

void writeLineEnd()
{
    echoLineEnd();
}

std::string readLine(int maxLength)
{
    std::string line;
    for (;;) {
        const uint8_t c = static_cast<uint8_t>(biosReadKey() & 0xFF);
        if (c == '\r') {
            echoLineEnd();
            return line;
        }
        if (c == '\b') {
            if (!line.empty()) {
                line.pop_back();
                writeText("\b \b");
            }
            continue;
        }
        if (c < 0x20 || c == 0x7F)
            continue;  // keys without a character and the other controls do nothing here
        if (static_cast<int>(line.size()) >= maxLength)
            continue;  // the line is full: the key is neither kept nor echoed
        line += static_cast<char>(c);
        consoleOut(static_cast<char>(c));
    }
}

uint8_t readCharNoEcho()
{
    if (scanCodePending) {
        scanCodePending = false;
        return pendingScanCode;
    }
    const uint16_t key = biosReadKey();
    const uint8_t c = static_cast<uint8_t>(key & 0xFF);
    if (c == 0) {
        scanCodePending = true;
        pendingScanCode = static_cast<uint8_t>(key >> 8);
    }
    return c;
}

uint16_t dosOpen(std::string_view name, uint8_t access, uint16_t& handle)
{
    host::keepResponsive();
    handle = 0;
    if (access > ACCESS_READ_WRITE)
        return 12;  // invalid access code
    uint16_t slot = FIRST_FILE_HANDLE;
    while (slot < HANDLE_LIMIT && openFiles[slot] != 0)
        ++slot;
    if (slot == HANDLE_LIMIT)
        return DOS_TOO_MANY_FILES;

    // Bare names read are the game's own files: in the current folder or the program's data folder.
    const std::string path = access == ACCESS_READ ? dataPath(name) : std::string(name);
    struct stat info {};
    if (path.empty())
        return DOS_FILE_NOT_FOUND;
    if (stat(path.c_str(), &info) != 0) {
        const int error = errno;
        // A missing directory on the way is a missing path, not a missing file.
        const std::size_t slash = path.rfind('/');
        struct stat parent {};
        if (error == ENOENT && slash != std::string::npos && slash > 0 &&
            stat(path.substr(0, slash).c_str(), &parent) != 0)
            return DOS_PATH_NOT_FOUND;
        return errorOf(error);
    }
    // Only a plain file is a file: a FIFO, socket or device would block the open or the reads.
    if (!S_ISREG(info.st_mode))
        return DOS_ACCESS_DENIED;
    // A file nobody may write is read-only: refused for writing even to the superuser.
    if (access != ACCESS_READ && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return DOS_ACCESS_DENIED;

    const int flags = access == ACCESS_READ ? O_RDONLY : access == ACCESS_WRITE ? O_WRONLY : O_RDWR;
    // Without waiting, and looked at again once open, in case the name now stands for something else.
    const int fd = open(path.c_str(), flags | OPEN_FLAGS);
    if (fd < 0)
        return errorOf(errno);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return DOS_ACCESS_DENIED;
    }
    openFiles[slot] = fd + 1;
    openAccess[slot] = access;
    handle = slot;
    return 0;
}

uint16_t dosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& bytesRead)
{
    host::keepResponsive();
    bytesRead = 0;
    if (!validHandle(handle))
        return DOS_INVALID_HANDLE;
    if (openAccess[handle] == ACCESS_WRITE)
        return DOS_ACCESS_DENIED;
    auto* out = static_cast<uint8_t*>(buffer);
    while (bytesRead < count) {
        const ssize_t n = read(openFiles[handle] - 1, out + bytesRead, count - bytesRead);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errorOf(errno);
        if (n == 0)
            break;  // end of file: a short count, not an error
        bytesRead = static_cast<uint16_t>(bytesRead + n);
    }
    return 0;
}

uint16_t dosClose(uint16_t handle)
{
    if (!validHandle(handle))
        return DOS_INVALID_HANDLE;
    const int fd = openFiles[handle] - 1;
    openFiles[handle] = 0;
    openAccess[handle] = 0;
    return close(fd) == 0 ? 0 : DOS_ACCESS_DENIED;
}

void exitProgram(int status)
{
    throw ProgramExit{status, false};
}

void runtimeError(uint8_t code, std::string_view place)
{
    char number[4];
    std::snprintf(number, sizeof number, "%03u", static_cast<unsigned>(code));
    const std::string report = std::string("Runtime error ") + number + " at " + std::string(place) + ".";
    writeText(report);
    writeLineEnd();
    std::fprintf(stderr, "%s\n", report.c_str());
    if (code == DOS_FILE_NOT_FOUND && !dataFolderHint().empty())
        std::fprintf(stderr, "%s\n", dataFolderHint().c_str());
    std::fflush(stderr);
    throw ProgramExit{code, true};
}

void resetDos()
{
    for (uint16_t h = FIRST_FILE_HANDLE; h < HANDLE_LIMIT; ++h)
        if (openFiles[h] != 0)
            dosClose(h);
    scanCodePending = false;
    pendingScanCode = 0;
}

}  // namespace platform
