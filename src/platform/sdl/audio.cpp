#include "platform/sdl/audio.h"

#include <SDL.h>

#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sdl/synth.h"

namespace salvo {

namespace {
// More than this much queued and a new clip would be heard late: it is dropped instead.
constexpr float kMaxBacklogSec = 0.1f;
class SdlAudio final : public Audio {
public:
    explicit SdlAudio(Log& log);
    ~SdlAudio() override;
    void play(const std::vector<std::string>& clips) override;

private:
    bool open();

    enum class State { Closed, Open, Failed };
    Log& log_;
    State state_ = State::Closed;
    unsigned device_ = 0;
    int rate_ = 44100;
    std::unordered_map<std::string, std::vector<float>> clips_;
    std::set<std::string> unknown_;
    std::vector<float> mix_;
};

SdlAudio::SdlAudio(Log& log) : log_(log) {
    for (const char* name : {"hit", "pickup", "pause"}) clips_[name] = synthesiseClip(name, rate_);
}

SdlAudio::~SdlAudio() {
    if (state_ != State::Open) return;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudio::open() {
    if (state_ != State::Closed) return state_ == State::Open;
    state_ = State::Failed;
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

void SdlAudio::play(const std::vector<std::string>& clips) {
    if (clips.empty() || !open()) return;
    // Many balls hit in the same frame: one knock of each kind reads better than a pile-up.
    std::vector<const std::vector<float>*> parts;
    std::vector<std::string_view> seen;
    for (const auto& name : clips) {
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
        seen.push_back(name);
        auto it = clips_.find(name);
        if (it == clips_.end()) {
            if (unknown_.insert(name).second) log_.general("audio: no sound named \"" + name + "\"");
            continue;
        }
        parts.push_back(&it->second);
    }
    if (parts.empty()) return;
    auto backlog = static_cast<float>(SDL_GetQueuedAudioSize(device_)) / (sizeof(float) * rate_);
    if (backlog > kMaxBacklogSec) return;

    std::size_t length = 0;
    for (auto* p : parts) length = std::max(length, p->size());
    mix_.assign(length, 0.0f);
    for (auto* p : parts)
        for (std::size_t i = 0; i < p->size(); ++i) mix_[i] += (*p)[i];
    for (float& v : mix_) v = std::clamp(v, -1.0f, 1.0f);
    SDL_QueueAudio(device_, mix_.data(), static_cast<Uint32>(mix_.size() * sizeof(float)));
}

}  // namespace

std::unique_ptr<Audio> Audio::open(Log& log) { return std::make_unique<SdlAudio>(log); }

}  // namespace salvo
