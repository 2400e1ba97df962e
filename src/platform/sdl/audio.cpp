#include "platform/sdl/audio.h"

#include <SDL.h>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sdl/synth.h"

namespace salvo {

namespace {

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
extern "C" void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card ALSA prints each failed lookup of the device to stderr; SDL's own error,
// which the game logs, says the same in one line. SDL loads ALSA by name, so this copy is the one
// it gets, and it stays loaded for the handler to hold.
void silenceAlsa() {
    static const bool done = [] {
        void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!alsa) return false;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        if (auto set = reinterpret_cast<int (*)(Handler)>(::dlsym(alsa, "snd_lib_error_set_handler"))) set(quietAlsa);
        return true;
    }();
    (void)done;
}
#else
void silenceAlsa() {}
#endif

// More than this much queued and a new clip would be heard late: it is dropped instead.
constexpr float kMaxBacklogSec = 0.1f;
class SdlAudio final : public Audio {
public:
    explicit SdlAudio(Log& log);
    ~SdlAudio() override;
    void play(const std::vector<Sound>& sounds) override;

private:
    bool open();

    enum class State { Closed, Open, Failed };
    Log& log_;
    State state_ = State::Closed;
    unsigned device_ = 0;
    int rate_ = 44100;
    // Filled only in the constructor, so the pointers that parts_ takes into it stay valid and can
    // identify a clip.
    std::unordered_map<std::string, std::vector<float>> clips_;  // every clip the synthesiser makes
    std::set<std::string> unknown_;
    std::vector<ClipPart> parts_;
    std::vector<float> mix_;
};

SdlAudio::SdlAudio(Log& log) : log_(log) {
    for (std::string_view name : clipNames()) clips_.emplace(name, synthesiseClip(name, rate_));
}

SdlAudio::~SdlAudio() {
    // Only the Open state holds a device and the audio subsystem; a failed open has already given
    // back what it took.
    if (state_ != State::Open) return;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudio::open() {
    if (state_ != State::Closed) return state_ == State::Open;
    state_ = State::Failed;
    silenceAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log_.general(std::string("audio: no audio device (") + SDL_GetError() + "); playing silently");
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = rate_;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    SDL_AudioSpec have{};
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts as needed
    if (dev == 0) {
        log_.general(std::string("audio: no audio device (") + SDL_GetError() + "); playing silently");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    device_ = dev;
    SDL_PauseAudioDevice(dev, 0);
    state_ = State::Open;
    return true;
}

void SdlAudio::play(const std::vector<Sound>& sounds) {
    if (sounds.empty() || !open()) return;
    // Many balls hit in the same frame: one knock of each kind reads better than a pile-up.
    parts_.clear();
    for (const Sound& sound : sounds) {
        auto it = clips_.find(sound.clip);
        if (it == clips_.end()) {
            // The insert succeeds once per name, so a missing clip is logged once, not on every
            // hit.
            if (unknown_.insert(sound.clip).second) log_.general("audio: no sound named \"" + sound.clip + "\"");
            continue;
        }
        // Requests at 0.3 and 0.8 for one clip become a single part at 0.8.
        auto same = std::find_if(parts_.begin(), parts_.end(),
                                 [&](const ClipPart& p) { return p.samples == &it->second; });
        if (same == parts_.end())
            parts_.push_back({&it->second, sound.volume});
        else
            same->volume = std::max(same->volume, sound.volume);
    }
    if (parts_.empty()) return;
    // Queued bytes become seconds: at 4 bytes a sample and 44100 samples a second, 17640 bytes are
    // 0.1 s. Above the limit the whole mix of this call is dropped.
    auto backlog = static_cast<float>(SDL_GetQueuedAudioSize(device_)) / (sizeof(float) * rate_);
    if (backlog > kMaxBacklogSec) return;

    mixClips(parts_, mix_);
    SDL_QueueAudio(device_, mix_.data(), static_cast<Uint32>(mix_.size() * sizeof(float)));
}

}  // namespace

std::unique_ptr<Audio> Audio::open(Log& log) { return std::make_unique<SdlAudio>(log); }

}  // namespace salvo
