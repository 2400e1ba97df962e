#include "platform/sdl/web_opener.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#ifndef __EMSCRIPTEN__
extern char** environ;
#endif

namespace salvo {

namespace {

/// The address as it may appear in a log line: control characters shown as '?', long ones cut.
std::string printable(const std::string& url) {
    std::string out;
    for (unsigned char c : url.substr(0, 200)) out.push_back(std::iscntrl(c) ? '?' : static_cast<char>(c));
    if (url.size() > 200) out += "...";
    return out;
}

}  // namespace

DesktopWebOpener::DesktopWebOpener(Log& log) : log_(log) {}

DesktopWebOpener::~DesktopWebOpener() { reap(); }

// xdg-open hands the page to the browser and exits; its exit status is collected here so no
// zombie stays behind. One still running when the game quits is left to the system.
void DesktopWebOpener::reap() {
#ifndef __EMSCRIPTEN__
    std::erase_if(children_, [](pid_t pid) {
        int status = 0;
        return waitpid(pid, &status, WNOHANG) != 0;
    });
#endif
}

bool DesktopWebOpener::open(const std::string& url) {
    reap();
    if (!isWebAddress(url)) {
        log_.general("web: refused to open \"" + printable(url) + "\" (only http and https addresses)");
        return false;
    }
#ifdef __EMSCRIPTEN__
    // In the browser the page opens in a new tab; the address reaches it as a string, never as code.
    // With "noopener" window.open answers null even when the tab opened: there is nothing to check.
    EM_ASM({ window.open(UTF8ToString($0), "_blank", "noopener"); }, url.c_str());
    log_.general("web: opening " + printable(url));
    return true;
#else
    // The address is one argument of xdg-open: no shell ever sees it.
    std::string program = "xdg-open";
    std::vector<char*> argv{program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        log_.general("web: could not start xdg-open for " + printable(url) + ": " + std::strerror(rc));
        return false;
    }
    children_.push_back(pid);
    log_.general("web: opening " + printable(url));
    return true;
#endif
}

}  // namespace salvo
