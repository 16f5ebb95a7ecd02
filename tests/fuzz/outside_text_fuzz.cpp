// Fuzz target for texts from outside on their way to the screen: any bytes, bounded by
// bounded_text, come back as valid UTF-8 within their characters and lines, free of control
// characters, and a promoted game's name from any list reaches the panel's label bounded the same
// way. `scripts/fuzz.sh outside_text_fuzz 60`. The first two bytes pick the limits.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "backends/headless/headless.h"
#include "fuzz_support.h"
#include "game/game_types.h"
#include "platform/engine.h"
#include "platform/outside_text.h"
#include "platform/ui.h"
#include "services/loaddatajson.h"
#include "services/settings.h"

namespace {

// Counts code points and lines of valid UTF-8 with no controls but line breaks; false otherwise.
bool well_formed(std::string_view s, std::size_t& chars, std::size_t& lines) {
    chars = 0;
    lines = 1;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<uint8_t>(s[i]);
        const std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        char32_t cp = len == 1 ? b : b & (0x7f >> len);
        for (std::size_t k = 1; k < len; ++k) {
            if ((static_cast<uint8_t>(s[i + k]) & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3f);
        }
        if ((cp < 0x20 && cp != '\n') || cp == 0x7f || (cp >= 0x80 && cp < 0xa0) || cp == 0x2028 || cp == 0x2029)
            return false;
        lines += cp == '\n';
        ++chars;
        i += len;
    }
    return true;
}

void check_bounded(std::string_view in, std::size_t max_chars, std::size_t max_lines) {
    const std::string out = hs::bounded_text(in, max_chars, max_lines);
    std::size_t chars = 0, lines = 0;
    hs::fuzz::require(well_formed(out, chars, lines), "not valid UTF-8 free of controls");
    hs::fuzz::require(chars <= max_chars + 1, "more characters than the limit and its ellipsis");
    hs::fuzz::require(lines <= std::max<std::size_t>(max_lines, 1), "more lines than the limit");
    hs::fuzz::require(hs::bounded_text(out, max_chars + 1, max_lines) == out, "bounding twice changed it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs::fuzz::quiet_logs();
    if (size < 2) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    check_bounded(text, data[0] % 64, 1 + data[1] % 4);
    check_bounded(text, hs::settings::PromotionNameMaxChars, hs::settings::PromotionNameMaxLines);

    // The same text as the one game of a promotion list, shown on the panel.
    static std::unique_ptr<hs::Engine> engine;
    static hs::Loaddatajson* promo = nullptr;
    static hs::Text* label = nullptr;
    if (!engine) {
        hs::register_game_types();
        engine = hs::headless::make_engine();
        hs::SceneObject& panel = engine->create("showads");
        hs::SceneObject& name = engine->create("name", &panel);
        label = name.add<hs::Text>();
        hs::SceneObject& holder = engine->create("Promotion");
        promo = holder.add<hs::Loaddatajson>();
        promo->showads = &panel;
    }
    nlohmann::json list = {{"amount", {{"number", 1}}},
                           {"moregame", {{"1", {{"name", std::string(text)}, {"link", "https://store.test/"}, {"icon", ""}}}}}};
    promo->jsondata = list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    promo->LoadJson();
    std::size_t chars = 0, lines = 0;
    hs::fuzz::require(well_formed(label->text(), chars, lines), "the label is not valid UTF-8 free of controls");
    hs::fuzz::require(chars <= hs::settings::PromotionNameMaxChars + 1 && lines <= hs::settings::PromotionNameMaxLines,
                      "the label holds more than two lines of 40 characters");
    promo->stop_sequences();
    return 0;
}
