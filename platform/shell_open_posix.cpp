#include "platform/shell_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vorlenta::platform {

namespace {

// The first executable file of that name on PATH, or empty text.
std::string find_program(const std::string& name) {
    const char* path_variable = std::getenv("PATH");
    const std::string path = path_variable ? path_variable : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = path.find(':', start);
        std::string folder = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

struct Launch {
    bool started = false;
    int exit_status = -1;  // when waited: the program's exit status, else -1
    std::string error;
};

// Runs `program` with `arguments`. Detached: the program is started from a short-lived intermediate
// process, so it is never the caller's child and needs no reaping; the call returns once the program
// has been executed (or failed to be). Waited: the call returns the program's exit status.
Launch launch(const std::string& program, const std::vector<std::string>& arguments, bool wait) {
    Launch result;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        result.error = std::strerror(errno);
        return result;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        result.error = std::strerror(errno);
        ::close(report[0]);
        ::close(report[1]);
        return result;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        ::close(report[0]);
        const int null_device = ::open("/dev/null", O_RDWR);
        if (null_device >= 0) {
            ::dup2(null_device, STDIN_FILENO);
            ::dup2(null_device, STDOUT_FILENO);
            ::dup2(null_device, STDERR_FILENO);
        }
        if (!wait) {
            const pid_t grandchild = ::fork();
            if (grandchild != 0) ::_exit(grandchild < 0 ? 126 : 0);
            ::setsid();
        }
        ::execv(argv[0], argv.data());
        const int failure = errno;
        (void)!::write(report[1], &failure, sizeof failure);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int failure = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        result.error = program + ": " + std::strerror(failure);
        return result;
    }
    if (!wait && WIFEXITED(status) && WEXITSTATUS(status) == 126) {
        result.error = "could not start " + program;
        return result;
    }
    result.started = true;
    if (wait) result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A file URI: every byte but the unreserved ones and "/" percent-encoded (so no comma can split the
// D-Bus argument list either).
std::string file_uri(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char ch : path) {
        const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
                          ch == '.' || ch == '_' || ch == '~' || ch == '/';
        if (keep) {
            uri.push_back(static_cast<char>(ch));
        } else {
            uri.push_back('%');
            uri.push_back(hex[ch >> 4]);
            uri.push_back(hex[ch & 0x0F]);
        }
    }
    return uri;
}

std::string parent_folder(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

ShellOpenResult open_folder(const std::string& path) {
    const std::string program = find_program("xdg-open");
    if (program.empty()) return {false, "xdg-open not found: no program opens folders on this desktop"};
    const Launch started = launch(program, {path}, false);
    if (!started.started) return {false, started.error};
    return {};
}

ShellOpenResult show_file_in_folder(const std::string& path) {
    const std::string dbus_send = find_program("dbus-send");
    if (!dbus_send.empty()) {
        const Launch shown = launch(dbus_send,
                                    {"--session", "--print-reply", "--reply-timeout=3000",
                                     "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                     "org.freedesktop.FileManager1.ShowItems", "array:string:" + file_uri(path), "string:"},
                                    true);
        if (shown.started && shown.exit_status == 0) return {};
    }
    // No file manager offers ShowItems: open the folder instead.
    return open_folder(parent_folder(path));
}

}  // namespace vorlenta::platform
