/*
 * Turns a Replay into a compact byte string and back. encodeReplay appends the fields in a fixed
 * order through one Writer and closes with an eight-byte hash of all that precedes it;
 * decodeReplay takes them in the same order through a Reader and rebuilds the Replay. The bytes
 * carry no field names, so the two functions have to change together, along with the format
 * version. Steps and pointer positions are stored as differences from the previous one, which
 * makes both sides keep running values that start at zero. loadReplay reads a file from disk and
 * hands its bytes to decodeReplay.
 */
#include "app/replay_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>

#include "platform/input_file.h"
#include "platform/ui.h"

namespace salvo {

namespace {

constexpr std::string_view kMagic = "SALVORPL";
// In sixteenths of a unit this limit is 2^24, which fits a 32-bit integer and is also the range in
// which a float holds whole numbers exactly, so dividing by 16 loses nothing.
constexpr float kCanvasLimit = 1 << 20;  // far outside any window; keeps the fixed-point form in range

// 64-bit FNV-1a: xor the byte in, then multiply, with unsigned overflow wrapping as the hash
// expects. The loop variable is unsigned so that bytes above 0x7f give the same hash whether plain
// char is signed or not.
std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The file's event kinds; their numbers are the format's, cast to and from the input's own.
enum class Kind : std::uint8_t { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp, SightLost, Canvas };
// Canvas is the last kind, so adding or removing one before it in just one of the two enums shifts
// its number and stops the build.
static_assert(static_cast<int>(InputEvent::Kind::Canvas) == static_cast<int>(Kind::Canvas));

// Builds the output in memory. Numbers are split by shifts, not copied from memory, so the bytes
// do not depend on the machine's byte order.
class Writer {
public:
    void byte(std::uint8_t b) { out_.push_back(static_cast<char>(b)); }
    // Seven bits to a byte, lowest group first, with the top bit set while more follow: 300
    // becomes 0xAC 0x02. Zero still takes one byte.
    void varint(std::uint64_t v) {
        while (v >= 0x80) {
            byte(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        byte(static_cast<std::uint8_t>(v));
    }
    // Zigzag form: 0, -1, 1, -2 become 0, 1, 2, 3, so small negative numbers stay short too. The
    // left shift is done unsigned because shifting a large signed value could overflow.
    void signedVarint(std::int64_t v) {
        varint((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
    }
    void fixed(std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // The length goes first, in bytes, so a string may hold any byte, including zero.
    void text(std::string_view s) {
        varint(s.size());
        out_.append(s);
    }
    void raw(std::string_view s) { out_.append(s); }
    std::string& bytes() { return out_; }

private:
    std::string out_;
};

// Thrown by Reader and caught in decodeReplay, which puts its usual prefix before `why`; that lets
// the parsing code read field after field without testing each one.
struct Damaged {
    std::string why;
};

// A cursor over bytes it does not own, which must outlive it. at_ stays at or below the size, and
// left() relies on that: past the end its subtraction would wrap to a huge number.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    std::uint8_t byte() {
        if (at_ >= in_.size()) throw Damaged{"it ends too soon"};
        return static_cast<std::uint8_t>(in_[at_++]);
    }
    // Takes at most ten bytes (shifts 0 to 63). If the tenth still says that more follow, the
    // number is refused, so a run of set top bits cannot keep the loop going.
    std::uint64_t varint() {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t b = byte();
            v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        throw Damaged{"a number is too long"};
    }
    std::int64_t signedVarint() {
        const std::uint64_t v = varint();
        // Undoes the zigzag: the low bit is the sign, the rest the size. For 3, 3 >> 1 is 1, and 1
        // ^ -1 gives -2.
        return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
    }
    // Checks the count before the caller reserves or loops on it, so a made-up number costs no
    // memory.
    std::uint64_t count(std::uint64_t max, const char* what) {
        const std::uint64_t n = varint();
        if (n > max) throw Damaged{std::string("too many ") + what};
        return n;
    }
    std::uint64_t fixed(int bytes) {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(byte()) << (8 * i);
        return v;
    }
    std::string text(const char* what) {
        const std::uint64_t n = count(ReplayLimits::kText, what);
        // substr would quietly return a shorter string here, and adding n would then push at_ past
        // the end.
        if (n > in_.size() - at_) throw Damaged{"it ends too soon"};
        std::string s(in_.substr(at_, n));
        at_ += n;
        return s;
    }
    std::size_t at() const { return at_; }
    std::size_t left() const { return in_.size() - at_; }

private:
    std::string_view in_;
    std::size_t at_ = 0;
};

// Rounds to the nearest sixteenth, halves away from zero. Clamping comes before the scaling, so
// the result lies within 2^24 either way and the cast cannot overflow. NaN would pass through the
// clamp; quantizeCanvas filters it out beforehand.
std::int32_t toFixed(float v) {
    return static_cast<std::int32_t>(std::lround(std::clamp(v, -kCanvasLimit, kCanvasLimit) * 16.0f));
}

// Printable ASCII only: names from a file go into one-line messages.
bool plainText(std::string_view s) {
    // Bytes above 0x7f fail one of the two comparisons whether char is signed or not. An empty
    // string passes, which is why the build name is tested for emptiness separately.
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// Decides which events carry a position. Encoder and decoder both ask it, so they agree on which
// bytes follow the kind.
bool pointerKind(Kind k) { return k == Kind::PointerDown || k == Kind::PointerMove || k == Kind::PointerUp; }

}  // namespace

// 10.04 becomes 161 sixteenths, or 10.0625. Applying it again changes nothing, so input rounded
// before it is played comes back from the file as the very same float.
float quantizeCanvas(float v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<float>(toFixed(v)) / 16.0f;
}

// Does no checking of its own. Events and checkpoints must be in step order: a step lower than the
// one before would turn into a huge unsigned difference. The result is accepted by decodeReplay
// only if it also keeps the limits and digest schedule tested there.
std::string encodeReplay(const Replay& r) {
    Writer w;
    w.raw(kMagic);
    w.varint(static_cast<std::uint64_t>(r.formatVersion));
    w.text(r.build);
    w.varint(r.seed);
    w.text(r.scene);
    w.byte(r.windowServices ? 1 : 0);
    w.text(r.settings);

    w.varint(r.startStore.size());
    for (const StoreEntry& e : r.startStore) {
        w.text(e.key);
        if (e.value.type == StoreValue::Type::Int) {
            w.byte(0);
            w.signedVarint(e.value.i);
        } else {
            w.byte(1);
            // The float's bits are stored as they are, so the value comes back exactly, with no
            // rounding through text.
            std::uint32_t bits;
            std::memcpy(&bits, &e.value.r, 4);
            w.fixed(bits, 4);
        }
    }

    w.varint(r.leaderboards.size());
    for (const auto& [board, s] : r.leaderboards) {
        w.text(board);
        w.text(s.playerId);
        w.text(s.playerName);
        w.signedVarint(s.score);
        w.text(s.tag);
        w.signedVarint(s.atMillis);
    }

    // Key names once, events by index; pointer positions as steps from the last one.
    std::vector<std::string> keys;
    // Names are listed in order of first use, and an event's index is its place in that list.
    for (const ReplayEvent& e : r.events)
        if (!e.event.key.empty() && std::find(keys.begin(), keys.end(), e.event.key) == keys.end())
            keys.push_back(e.event.key);
    w.varint(keys.size());
    for (const std::string& k : keys) w.text(k);

    w.varint(r.events.size());
    long lastStep = 0;
    std::int32_t px = 0, py = 0;
    for (const ReplayEvent& e : r.events) {
        const auto kind = static_cast<Kind>(e.event.kind);
        // Events at steps 10, 10 and 25 are written as 10, 0 and 15.
        w.varint(static_cast<std::uint64_t>(e.step - lastStep));
        lastStep = e.step;
        w.byte(static_cast<std::uint8_t>(kind));
        if (pointerKind(kind)) {
            // Positions are rounded first and subtracted afterwards, so rounding errors do not add
            // up along a drag. Other kinds of event leave px and py alone, as they do in the
            // decoder.
            const std::int32_t x = toFixed(e.event.canvas.x), y = toFixed(e.event.canvas.y);
            w.signedVarint(static_cast<std::int64_t>(x) - px);
            w.signedVarint(static_cast<std::int64_t>(y) - py);
            px = x;
            py = y;
        } else if (kind == Kind::Canvas) {
            // Only the orientation is kept; the decoder puts back the size of the matching
            // standard canvas.
            w.byte(CanvasShape{e.event.canvas.x, e.event.canvas.y}.portrait() ? 1 : 0);
        } else if (kind != Kind::SightLost) {
            w.varint(static_cast<std::uint64_t>(std::find(keys.begin(), keys.end(), e.event.key) - keys.begin()));
        }
    }

    w.varint(r.checkpoints.size());
    lastStep = 0;
    for (const ReplayCheckpoint& c : r.checkpoints) {
        w.varint(static_cast<std::uint64_t>(c.step - lastStep));
        lastStep = c.step;
        w.fixed(c.digest, 8);
    }
    w.varint(static_cast<std::uint64_t>(r.steps));
    w.signedVarint(r.finalLevel);
    // The hash is computed before fixed() appends to the string, so it covers everything from the
    // magic up to the level, but not itself.
    w.fixed(fnv1a(w.bytes()), 8);
    return std::move(w.bytes());
}

// Checks run from the cheapest and most telling to the finest: magic, size, version, checksum,
// then field by field. Returns at the first problem, with `error` set; on success `error` is left
// as it was.
std::optional<Replay> decodeReplay(std::string_view bytes, std::string& error) {
    auto fail = [&](const std::string& why) {
        error = "not a readable replay: " + why;
        return std::nullopt;
    };
    if (bytes.size() < kMagic.size() || bytes.substr(0, kMagic.size()) != kMagic)
        return fail("it is not a Salvo replay");
    if (bytes.size() > ReplayLimits::kBytes)
        return fail("it is larger than " + std::to_string(ReplayLimits::kBytes >> 20) + " MiB");
    // Makes sure that the body still holds the whole magic once the eight hash bytes are cut off;
    // otherwise the substr calls below could start past the end.
    if (bytes.size() < kMagic.size() + 8) return fail("it ends too soon");
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    Reader tail(bytes.substr(bytes.size() - 8));
    try {
        Reader in(body.substr(kMagic.size()));
        Replay r;
        const std::uint64_t version = in.varint();
        // Tested ahead of the checksum, so that a file in another format is reported by its
        // version and not as damaged.
        if (version != static_cast<std::uint64_t>(kReplayFormatVersion))
            return fail("format version " + std::to_string(version) + ", this build reads version " +
                        std::to_string(kReplayFormatVersion));
        if (tail.fixed(8) != fnv1a(body)) return fail("its checksum does not match (the file is damaged)");
        r.build = in.text("build");
        if (r.build.empty() || r.build.size() > 200 || !plainText(r.build)) return fail("its build name is not a name");
        const std::uint64_t seed = in.varint();
        // The varint may hold 64 bits, so the range is tested before the cast, which would
        // silently drop the upper ones.
        if (seed > 0xffffffffu) return fail("the seed is out of range");
        r.seed = static_cast<std::uint32_t>(seed);
        r.scene = in.text("scene");
        // An unknown name is quoted in the message only if it is short and printable.
        if (r.scene != "main" && r.scene != "lab")
            return fail(plainText(r.scene) && r.scene.size() < 40 ? "unknown scene '" + r.scene + "'"
                                                                  : "unknown scene");
        const std::uint8_t services = in.byte();
        if (services > 1) return fail("unknown host kind");
        r.windowServices = services == 1;
        r.settings = in.text("settings");

        const std::uint64_t entries = in.count(ReplayLimits::kStoreEntries, "stored values");
        r.startStore.reserve(entries);
        for (std::uint64_t i = 0; i < entries; ++i) {
            StoreEntry e;
            e.key = in.text("key");
            const std::uint8_t type = in.byte();
            if (type == 0) {
                const std::int64_t v = in.signedVarint();
                if (v < INT32_MIN || v > INT32_MAX) return fail("a stored value is out of range");
                e.value = StoreValue::ofInt(static_cast<std::int32_t>(v));
            } else if (type == 1) {
                const auto bits = static_cast<std::uint32_t>(in.fixed(4));
                float f;
                std::memcpy(&f, &bits, 4);
                e.value = StoreValue::ofReal(f);
            } else {
                return fail("a stored value has an unknown type");
            }
            r.startStore.push_back(std::move(e));
        }

        const std::uint64_t scores = in.count(ReplayLimits::kScores, "leaderboard scores");
        // A score takes at least six bytes: a length byte for each of four strings and one byte
        // for each of two numbers. A count that the remaining bytes cannot hold is refused before
        // reserve.
        if (scores > in.left() / 6 + 1) return fail("it ends too soon");
        r.leaderboards.reserve(scores);
        for (std::uint64_t i = 0; i < scores; ++i) {
            std::string board = in.text("leaderboard");
            StoredScore s;
            s.playerId = in.text("player");
            s.playerName = in.text("player name");
            s.score = in.signedVarint();
            s.tag = in.text("score tag");
            s.atMillis = in.signedVarint();
            r.leaderboards.emplace_back(std::move(board), std::move(s));
        }

        std::vector<std::string> keys(in.count(256, "key names"));
        for (std::string& k : keys)
            if ((k = in.text("key name")).empty()) return fail("a key name is empty");

        const std::uint64_t events = in.count(ReplayLimits::kEvents, "events");
        // Each event takes at least three bytes: a count past that cannot be real.
        if (events > in.left() / 3 + 1) return fail("it ends too soon");
        r.events.reserve(events);
        long step = 0;
        std::int64_t px = 0, py = 0;
        for (std::uint64_t i = 0; i < events; ++i) {
            const std::uint64_t delta = in.varint();
            // step does not exceed kSteps, so the subtraction is not negative. With the limit at
            // 864000, an event at 863990 may be followed by a difference of at most 10.
            if (delta > static_cast<std::uint64_t>(ReplayLimits::kSteps - step))
                return fail("an event is past the last step");
            step += static_cast<long>(delta);
            const std::uint8_t kind = in.byte();
            if (kind > static_cast<std::uint8_t>(Kind::Canvas)) return fail("unknown event kind");
            ReplayEvent e{step, {static_cast<InputEvent::Kind>(kind), {}, {}}};
            if (pointerKind(static_cast<Kind>(kind))) {
                // The limit in sixteenths, as toFixed produces them.
                constexpr std::int64_t limit = static_cast<std::int64_t>(kCanvasLimit) * 16;
                const std::int64_t dx = in.signedVarint(), dy = in.signedVarint();
                // A step past twice the range cannot land inside it (and must not overflow).
                if (dx < -2 * limit || dx > 2 * limit || dy < -2 * limit || dy > 2 * limit)
                    return fail("a pointer is out of range");
                px += dx;
                py += dy;
                if (px < -limit || px > limit || py < -limit || py > limit) return fail("a pointer is out of range");
                e.event.canvas = {static_cast<float>(px) / 16.0f, static_cast<float>(py) / 16.0f};
            } else if (static_cast<Kind>(kind) == Kind::Canvas) {
                const std::uint8_t shape = in.byte();
                if (shape > 1) return fail("unknown canvas shape");
                const CanvasShape c = shape ? kPortraitCanvas : kLandscapeCanvas;
                e.event.canvas = {c.width, c.height};
            } else if (static_cast<Kind>(kind) != Kind::SightLost) {
                const std::uint64_t k = in.varint();
                // This also refuses any key event in a file whose key list is empty.
                if (k >= keys.size()) return fail("an event names an unknown key");
                e.event.key = keys[k];
            }
            r.events.push_back(std::move(e));
        }

        const std::uint64_t checkpoints = in.count(ReplayLimits::kSteps, "digests");
        // A digest entry is at least nine bytes: one for the step difference and eight for the
        // digest.
        if (checkpoints > in.left() / 9 + 1) return fail("it ends too soon");
        r.checkpoints.reserve(checkpoints);
        step = 0;
        for (std::uint64_t i = 0; i < checkpoints; ++i) {
            const std::uint64_t delta = in.varint();
            // The first difference may be zero, meaning step 0; a later zero would put two digests
            // on one step.
            if (delta > static_cast<std::uint64_t>(ReplayLimits::kSteps - step) || (i > 0 && delta == 0))
                return fail("the digests are out of order");
            step += static_cast<long>(delta);
            r.checkpoints.push_back({step, in.fixed(8)});
        }
        const std::uint64_t steps = in.varint();
        if (steps > static_cast<std::uint64_t>(ReplayLimits::kSteps)) return fail("it is longer than four hours");
        r.steps = static_cast<long>(steps);
        // Steps run from 0 to steps - 1, so an event at `steps` would not be applied. A replay of
        // no steps can hold neither events nor digests.
        if (!r.events.empty() && r.events.back().step >= r.steps) return fail("an event is past the last step");
        if (!r.checkpoints.empty() && r.checkpoints.back().step >= r.steps)
            return fail("a digest is past the last step");
        // Without its digests a replay proves nothing: one is due after every 60th step and the last.
        std::size_t due = 0;
        // For 150 steps digests are due at 59 and 119 here and at 149 below; for 120 steps the one
        // at 119 is already the last. `due` ends as the exact number expected.
        for (long at = kReplayDigestInterval - 1; at < r.steps; at += kReplayDigestInterval, ++due)
            if (due >= r.checkpoints.size() || r.checkpoints[due].step != at) return fail("a digest is missing");
        if (r.steps > 0 && r.steps % kReplayDigestInterval != 0) {
            if (due >= r.checkpoints.size() || r.checkpoints[due].step != r.steps - 1)
                return fail("the digest after the last step is missing");
            ++due;
        }
        if (due != r.checkpoints.size()) return fail("a digest is at a step where none is due");
        const std::int64_t level = in.signedVarint();
        if (level < INT32_MIN || level > INT32_MAX) return fail("the level is out of range");
        r.finalLevel = static_cast<int>(level);
        // A matching checksum does not rule this out, since it covers extra bytes as well.
        if (in.left() != 0) return fail("it has bytes after its end");
        return r;
    } catch (const Damaged& d) {
        return fail(d.why);
    }
}

std::optional<Replay> loadReplay(const std::string& path, std::string& error) {
    // One byte past the bound is read, for the decoder to refuse the file as too large.
    std::string why;
    std::optional<std::string> bytes = readInputFile(path, ReplayLimits::kBytes, why);
    if (!bytes) {
        error = "cannot read replay " + path + ": " + why;
        return std::nullopt;
    }
    auto r = decodeReplay(*bytes, error);
    // decodeReplay knows nothing of the path, so it is put in front here.
    if (!r) error = path + ": " + error;
    return r;
}

}  // namespace salvo
