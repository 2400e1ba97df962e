#pragma once
// The services a host gives the scene. Offline sign-in, leaderboards and ads plug in here.
#include <memory>
#include <string>

#include "app/services_setup.h"
#include "platform/services.h"

namespace salvo {

class Scene;

enum class HostKind { Headless, Window };

/// Every service of a run, owned by the host; the scene holds plain pointers to them.
struct HostServices {
    std::unique_ptr<WebOpener> desktopWeb;     ///< the desktop's opener (window only)
    std::unique_ptr<WebOpener> web;            ///< what the scene calls: records, then opens or not
    std::unique_ptr<OfflineServices> offline;  ///< sign-in, leaderboards, banner and video
};

/// Makes the services for this kind of host and hands them to the scene.
/// Headless runs open nothing outside: a web page is logged and recorded only.
/// The offline leaderboards live beside the store file (`storePath`), or in memory when it is empty.
/// `videos` is the kind whose rewarded videos the game gets (a replay keeps the recording host's).
void installServices(Scene& scene, HostServices& services, HostKind kind, const std::string& storePath);
void installServices(Scene& scene, HostServices& services, HostKind kind, const std::string& storePath,
                     HostKind videos);

/// Records every address asked for (requests "openUrl"), refuses any that is not http or https,
/// and passes the rest to `inner`; with no inner opener it only logs what it would open.
class RecordingWebOpener final : public WebOpener {
public:
    RecordingWebOpener(Scene& scene, WebOpener* inner) : scene_(scene), inner_(inner) {}
    bool open(const std::string& url) override;

private:
    Scene& scene_;
    WebOpener* inner_;
};

}  // namespace salvo
