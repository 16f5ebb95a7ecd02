// Fuzz target for a text table: whatever bytes a language's file holds, loading it never crashes,
// every key still shows a text (the language's own, else the Chinese), and a text of another
// language that was kept takes exactly the Chinese text's placeholders.
// `scripts/fuzz.sh text_table_fuzz 60`. Seeds are the shipped tables and damaged copies of them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/text_table.h"

namespace {

std::string shipped(const char* code) {
    std::ifstream in(std::string(HENSTORM_CONTENT_DIR) + "/strings/" + code + ".json", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using hs::Language;
    hs::fuzz::quiet_logs();
    static const std::string zh = shipped("zh");
    const std::string input(reinterpret_cast<const char*>(data), size);

    // The input as the English table beside the shipped Chinese one.
    hs::TextTable texts;
    hs::fuzz::require(texts.load_text(Language::Chinese, zh, "zh.json"),
                      "the shipped Chinese table did not load");
    texts.load_text(Language::English, input, "en.json");
    texts.set_language(Language::English);
    std::vector<std::string> own, chinese;
    for (const std::string& key : texts.keys(Language::Chinese)) {
        hs::fuzz::require(!texts.get(key).empty(), "a key shows an empty text");
        if (!texts.has(Language::English, key)) continue;
        hs::fuzz::require(hs::text_placeholders(texts.get(key), own), "a kept text has unpaired braces");
        texts.set_language(Language::Chinese);
        hs::text_placeholders(texts.get(key), chinese);
        texts.set_language(Language::English);
        std::sort(own.begin(), own.end());
        std::sort(chinese.begin(), chinese.end());
        hs::fuzz::require(own == chinese, "a kept text has other placeholders than the Chinese");
    }
    for (const std::string& key : texts.keys(Language::English))
        texts.format(key, {{"score", 1}, {"wave", 2}});

    // The input as the Chinese table: whatever it holds, no key shows an empty text.
    hs::TextTable alone;
    alone.load_text(Language::Chinese, input, "zh.json");
    for (const std::string& key : alone.keys(Language::Chinese))
        hs::fuzz::require(!alone.get(key).empty() && !alone.format(key, {{"n", 3}}).empty(), "an empty text");
    hs::fuzz::require(alone.get("no.such.key") == "no.such.key", "a missing key does not show itself");
    return 0;
}
