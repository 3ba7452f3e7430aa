// Standard output that may fail: a full disk, a closed descriptor, a pipe nobody reads.
#include "platform/output.h"

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform::output {

namespace {

bool closedAtStart = false;
int failure = 0;  // errno of the first write that failed, 0 while all went well

}  // namespace

void guardStandardStreams()
{
#ifdef _WIN32
    // The window program has no console of its own: typed at a command prompt, it writes to that
    // one. Bytes as they are: a transcript, a trace or a tape on standard input or output has "\n"
    // line ends on every system. A stream without a handle is one the program may not write.
    if (_get_osfhandle(1) < 0 && AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        if (_get_osfhandle(2) < 0)
            std::freopen("CONOUT$", "w", stderr);
    }
    closedAtStart = _get_osfhandle(1) < 0;
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
#else
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {  // the lowest free descriptor is fd, unless a lower one is closed too
            dup2(null, fd);
            close(null);
        }
        if (fd == 1)
            closedAtStart = true;
    }
#endif
}

void put(char c)
{
    if (failure == 0 && std::fputc(c, stdout) == EOF)
        failure = errno ? errno : EIO;
}

void write(std::string_view text)
{
    if (failure == 0 && !text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
        failure = errno ? errno : EIO;
}

void flush()
{
    errno = 0;
    if (failure == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout)))
        failure = errno ? errno : EIO;
}

bool finish(std::string& error)
{
    flush();
    if (closedAtStart) {
        error = "cannot write to standard output: it is closed";
        return false;
    }
    if (failure != 0) {
        error = std::string("cannot write to standard output: ") + std::strerror(failure);
        return false;
    }
    return true;
}

void resetOutput()
{
    failure = 0;
    std::clearerr(stdout);
}

}  // namespace platform::output
