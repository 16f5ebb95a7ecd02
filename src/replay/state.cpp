/*
 * Condenses a running game into one 64-bit figure plus a few readable counts, so that two runs of
 * the same inputs can be compared moment by moment. take_hash folds the active registered shapes,
 * the random stream and the run state together, and describe_difference turns two such records
 * into words. The remaining functions find the run object, read its outcome from its panels and
 * recognise level names.
 */
#include "replay/state.h"

#include <cctype>
#include <cstring>

#include "run/game_manager_behavior.h"
#include "platform/contacts.h"
#include "platform/engine.h"

namespace replay {

namespace {

uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

// Takes the exact bit pattern, so positions that differ only in the last bit, or 0.0 and -0.0,
// hash differently.
uint64_t bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

uint64_t text_hash(const std::string& s) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (char c : s) h = (h ^ static_cast<uint8_t>(c)) * 0x100000001b3ULL;
    return h;
}

bool shown(const hs::ObjectRef& ref) {
    const hs::SceneObject* o = ref.get();
    return o && o->active();
}

}  // namespace

// With a null `run` the score, wave, lives and power keep StateHash's defaults, and the shapes and
// random stream are still hashed.
StateHash take_hash(const hs::Engine& engine, const hs::GameManagerBehavior* run, uint32_t frame) {
    StateHash s;
    s.frame = frame;
    uint64_t shapes = 0;
    int count = 0;
    engine.for_each_live([&](const hs::SceneObject& o) {
        if (!o.active()) return;
        const auto* shape = o.get<hs::TriggerShape>();
        if (!shape || !shape->registered()) return;
        const hs::Vec3 p = o.position();
        // A sum of mixed terms: the same set of shapes hashes the same in any order.
        shapes += mix(text_hash(o.name()) ^ mix(bits(p.x) | bits(p.y) << 32) ^ mix(bits(o.rotation()) + 0x9e37));
        ++count;
    });
    s.objects = count;
    if (run) {
        s.score = run->score;
        s.wave = run->wave;
        s.lives = run->healthPlayerEndless;
        s.power = run->power;
    }
    uint64_t h = mix(shapes ^ 0x5eed);
    h = mix(h ^ engine.random.state());
    // The cast through uint32_t stops sign extension: a score of -1 would otherwise fill the upper
    // 32 bits, where the wave goes.
    h = mix(h ^ static_cast<uint64_t>(static_cast<uint32_t>(s.score)) ^ static_cast<uint64_t>(s.wave) << 32);
    h = mix(h ^ static_cast<uint64_t>(static_cast<uint32_t>(s.lives)) ^ static_cast<uint64_t>(s.power) << 32);
    h = mix(h ^ (run ? static_cast<uint64_t>(run->time) << 1 | (run->gameOver ? 1 : 0) : 0));
    s.hash = h;
    return s;
}

// Expects records whose hashes differ: when every count agrees it blames what only the hash
// covers, without comparing the hashes.
std::string describe_difference(const StateHash& want, const StateHash& got) {
    auto pair = [](const char* what, int g, int w) {
        return std::string(what) + " " + std::to_string(g) + ", recorded " + std::to_string(w);
    };
    if (got.score != want.score) return pair("score", got.score, want.score);
    if (got.wave != want.wave) return pair("wave", got.wave, want.wave);
    if (got.lives != want.lives) return pair("lives", got.lives, want.lives);
    if (got.power != want.power) return pair("power", got.power, want.power);
    if (got.objects != want.objects) return pair("shapes in play", got.objects, want.objects);
    return "the shapes' places, the clock or the random stream";
}

std::string result_of(const hs::GameManagerBehavior* run) {
    if (!run) return "unfinished";
    if (shown(run->panel_Victory)) return "victory";
    if (shown(run->panel_Defeat)) return "defeat";
    return "unfinished";
}

hs::GameManagerBehavior* find_run(hs::Engine& engine) {
    hs::SceneObject* o = engine.find("GameManager");
    auto* run = o ? o->get<hs::GameManagerBehavior>() : nullptr;
    return run && run->scenesValue != 0 ? run : nullptr;
}

// "Level40" passes, while "Level" and "Level4b" do not; the cast is needed because isdigit is
// undefined for negative char values.
bool is_level(const std::string& scene) {
    if (scene.size() <= 5 || scene.compare(0, 5, "Level") != 0) return false;
    for (std::size_t i = 5; i < scene.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(scene[i]))) return false;
    return true;
}

}  // namespace replay
