#pragma once
// Opens web pages in the desktop's browser through xdg-open, never through a shell (in the
// browser build: a new tab through window.open).
#ifndef SALVO_BACKEND_SDL
#error "platform/sdl/ is a backend: only what links salvo_sdl (hosts, tests) includes it"
#endif
#include <vector>

#include <sys/types.h>

#include "platform/log.h"
#include "platform/services.h"

namespace salvo {

class DesktopWebOpener : public WebOpener {
public:
    explicit DesktopWebOpener(Log& log);
    ~DesktopWebOpener() override;
    /// Starts `xdg-open URL` for http and https addresses only; logs every request.
    bool open(const std::string& url) override;

private:
    void reap();

    Log& log_;
    std::vector<pid_t> children_;
};

}  // namespace salvo
