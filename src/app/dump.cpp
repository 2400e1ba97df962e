/*
 * Turns the state of a scene into one JSON tree and writes it out as indented text. dumpScene
 * gathers the objects, log, service requests, sounds and store in that order; for an object, each
 * behaviour hands its fields to a JsonFields visitor, which converts them with the small helpers
 * above it. The JSON type keeps insertion order, so the order of the statements here is the order
 * of the keys in the text. writeDump builds on dumpScene, adds the profile when there is one, and
 * reports failure through its return value and `error`.
 */
#include "app/dump.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "app/profile_dump.h"
#include "platform/output_file.h"
#include "platform/profile.h"
#include "platform/scene.h"

namespace salvo {

namespace {

using Json = nlohmann::ordered_json;

// A 32-bit real as the double that prints as its shortest text (0.1f dumps as 0.1, not
// 0.10000000149011612). Non-finite values dump as null.
Json real(float v) {
    if (!std::isfinite(v)) return nullptr;
    // Reading the shortest text back gives the double nearest to it, and the serialiser prints
    // that double as the same short text.
    return std::strtod(shortestReal(v).c_str(), nullptr);
}

Json vec(Vec2 v) { return Json::array({real(v.x), real(v.y)}); }
Json vec(Vec3 v) { return Json::array({real(v.x), real(v.y), real(v.z)}); }

// An object is named by its id rather than written out in place, so objects that refer to each
// other cannot make the dump recurse. A reference that yields no object becomes null.
Json ref(const ObjectRef& r) {
    if (const Object* o = r.get()) return o->id();
    return nullptr;
}

Json templ(const Template* t) {
    if (t) return t->name;
    return nullptr;
}

// Adds one key to `out` for each field a behaviour reports. It holds only a reference, so the JSON
// object must outlive the visitor. The using-declaration keeps base overloads of `field` visible,
// which the overrides below would otherwise hide.
class JsonFields final : public FieldVisitor {
public:
    explicit JsonFields(Json& out) : out_(out) {}
    using FieldVisitor::field;
    void field(std::string_view name, int v) override { set(name, v); }
    void field(std::string_view name, float v) override { set(name, real(v)); }
    void field(std::string_view name, bool v) override { set(name, v); }
    void field(std::string_view name, const std::string& v) override { set(name, v); }
    void field(std::string_view name, const ObjectRef& v) override { set(name, ref(v)); }
    void field(std::string_view name, const Template* v) override { set(name, templ(v)); }
    void field(std::string_view name, Vec2 v) override { set(name, vec(v)); }
    void field(std::string_view name, Vec3 v) override { set(name, vec(v)); }
    void field(std::string_view name, const std::vector<int>& v) override { set(name, v); }
    void field(std::string_view name, const std::vector<ObjectRef>& v) override {
        Json a = Json::array();
        // Empty references stay in the array as null, so an element's index here is its index in
        // the vector.
        for (const auto& r : v) a.push_back(ref(r));
        set(name, std::move(a));
    }
    void field(std::string_view name, const std::vector<const Template*>& v) override {
        Json a = Json::array();
        for (const Template* t : v) a.push_back(templ(t));
        set(name, std::move(a));
    }

private:
    // A name reported twice keeps its first place in the order but takes the later value.
    void set(std::string_view name, Json v) { out_[std::string(name)] = std::move(v); }
    Json& out_;
};

Json dumpObject(const Object& o) {
    Json j;
    j["id"] = o.id();
    j["name"] = o.name();
    j["tag"] = o.tag();
    j["active"] = o.activeSelf();
    j["position"] = vec(o.position());
    j["rotation"] = vec(o.rotation());
    j["scale"] = vec(o.scale());

    Json behaviours = Json::object();
    for (const auto& b : o.behaviours()) {
        // Two behaviours of one class on an object keep both: the second is "Name#2".
        std::string key = b->typeName();
        // With three behaviours of type "Ball", the third finds "Ball" taken, then "Ball#2", and
        // settles on "Ball#3". The numbers follow the order of behaviours on the object.
        for (int n = 2; behaviours.contains(key); ++n) key = std::string(b->typeName()) + "#" + std::to_string(n);
        // Starts as an object, not null, so a behaviour that reports no fields dumps as {}.
        Json fields = Json::object();
        JsonFields visitor(fields);
        b->fields(visitor);
        behaviours[key] = std::move(fields);
    }
    j["behaviours"] = std::move(behaviours);

    // These keys appear only when the object has the part in question; a missing key means there
    // is no such part, not an empty value.
    if (const TextLabel* t = o.text()) j["text"] = t->text;
    if (const Button* b = o.button()) j["enabled"] = b->enabled;
    if (const Sprite* s = o.sprite()) j["tint"] = Json::array({s->tint.r, s->tint.g, s->tint.b, s->tint.a});
    if (const Body* b = o.body()) j["velocity"] = vec(b->velocity());
    return j;
}

}  // namespace

// `framesRun` is a count, not an index: the host passes the last frame's index plus one, so a run
// whose last frame was 299 dumps 300.
nlohmann::ordered_json dumpScene(Scene& scene, long framesRun) {
    Json j;
    j["frame"] = framesRun;
    j["time"] = scene.time().time;

    Json objects = Json::array();
    for (const Object* o : scene.objects())
        if (!o->outsideGame()) objects.push_back(dumpObject(*o));
    j["objects"] = std::move(objects);

    Json log = Json::array();
    for (const LogEntry& e : scene.log().entries())
        log.push_back(Json{{"frame", e.frame}, {"channel", channelName(e.channel)}, {"text", e.text}});
    j["log"] = std::move(log);

    Json requests = Json::array();
    for (const ServiceRequest& r : scene.requests().all())
        requests.push_back(Json{{"kind", r.kind}, {"args", r.args}, {"frame", r.frame}});
    j["services"] = Json{{"requests", std::move(requests)}};

    Json sounds = Json::array();
    for (const Scene::SoundStarted& e : scene.soundsStarted())
        sounds.push_back(Json{{"name", e.clip}, {"frame", e.frame}});
    j["sounds"] = Json{{"started", std::move(sounds)}, {"count", scene.soundsStartedCount()}};

    auto entries = scene.store().entries();
    // Sorting makes the text independent of the order in which the store lists its entries.
    std::sort(entries.begin(), entries.end(), [](const StoreEntry& a, const StoreEntry& b) { return a.key < b.key; });
    // The keys are sorted and unique: appending skips the ordered object's search for each one.
    Json store = Json::object();
    // This reaches the underlying list of pairs, which does not check for duplicates. `store` must
    // already be an object here, or get_ref throws.
    auto& members = store.get_ref<Json::object_t&>();
    members.reserve(entries.size());
    // Integers and reals stay distinguishable in the text: an integer 3 prints as 3, a real 3 as
    // 3.0. The keys are moved out, so `entries` is spent after this loop.
    for (StoreEntry& e : entries)
        members.emplace_back(std::move(e.key),
                             e.value.type == StoreValue::Type::Int ? Json(e.value.i) : real(e.value.r));
    j["store"] = std::move(store);
    return j;
}

bool writeDump(Scene& scene, long framesRun, const std::string& path, std::string& error, const FrameProfile* profile) {
    Json dump = dumpScene(scene, framesRun);
    // Added here rather than in dumpScene, whose result then depends on the scene and the frame
    // count but not on timings or memory use.
    if (profile) dump["profile"] = profileJson(*profile, scene.store().commitCount(), peakRssKb());
    // Invalid UTF-8 in a name or log line is replaced rather than failing the whole dump.
    const std::string text = dump.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    if (!writeOutputFile(path, text, error)) {
        error = "dump: " + error;
        return false;
    }
    return true;
}

}  // namespace salvo
