/*
 * Builds a run's services in dependency order, web opener, offline, then online, and leaves the
 * scene a raw web pointer, so HostServices must outlive the scene's use of it.
 */
#include "app/host_services.h"

#include "platform/scene.h"
#include "platform/sdl/backend.h"

namespace salvo {

bool RecordingWebOpener::open(const std::string& url) {
    // Recorded before the address check, so refused and failed requests are listed too.
    scene_.requests().add("openUrl", {url});
    if (!isWebAddress(url)) {
        scene_.log().general("web: refused to open '" + url + "': only http and https addresses open");
        return false;
    }
    // Still reports success, so the caller cannot tell this from a page that opened.
    if (!inner_) {
        scene_.log().general("web: would open " + url + " (headless: nothing opens)");
        return true;
    }
    if (!inner_->open(url)) {
        scene_.log().general("web: could not open " + url);
        return false;
    }
    return true;
}

void installServices(Scene& scene, HostServices& services, HostKind kind, const std::string& storePath) {
    installServices(scene, services, kind, storePath, kind);
}

void installServices(Scene& scene, HostServices& services, HostKind kind, const std::string& storePath,
                     HostKind videos) {
    std::string error;
    if (kind == HostKind::Window)
        if (const SdlBackend* sdl = sdlBackend(error)) services.desktopWeb = sdl->webOpener(scene.log());
    services.web = std::make_unique<RecordingWebOpener>(scene, services.desktopWeb.get());
    scene.services().web = services.web.get();
    // Tests `videos`, not `kind`: a window replaying a headless run passes Headless here yet keeps
    // its desktop opener.
    services.offline = installOfflineServices(scene, leaderboardDbPathFor(storePath), videos == HostKind::Headless);
    installOnlineServices(scene, *services.offline, storePath);
}

}  // namespace salvo
