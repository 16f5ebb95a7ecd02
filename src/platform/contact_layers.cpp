/*
 * Turns the JSON text into the layer names and pairs that decide which trigger shapes meet. The
 * document's structure is checked first and collected into two plain lists; only then does
 * Contacts::configure_layers see them, so a malformed document never reaches the matrix. The first
 * problem found ends the read with false and a message.
 */
#include "platform/contact_layers.h"

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

#include "platform/contacts.h"

namespace hs {

bool read_contact_layers(Contacts& contacts, std::string_view json_text, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    // With exceptions off, bad text yields a discarded value to test for instead of a throw.
    nlohmann::json doc = nlohmann::json::parse(json_text, nullptr, false);
    if (doc.is_discarded()) return fail("not valid JSON");
    if (!doc.is_object()) return fail("expected an object with \"layers\" and \"contacts\"");
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "about" && it.key() != "layers" && it.key() != "contacts")
            return fail("unknown field \"" + it.key() + "\"");

    std::vector<std::string> layers;
    auto names = doc.find("layers");
    if (names == doc.end() || !names->is_array()) return fail("\"layers\" must be a list of names");
    for (const auto& n : *names) {
        if (!n.is_string()) return fail("\"layers\" must be a list of names");
        layers.push_back(n.get<std::string>());
    }

    std::vector<std::pair<std::string, std::string>> pairs;
    auto meets = doc.find("contacts");
    if (meets == doc.end() || !meets->is_array()) return fail("\"contacts\" must be a list of [layer, layer]");
    for (const auto& p : *meets) {
        if (!p.is_array() || p.size() != 2 || !p[0].is_string() || !p[1].is_string())
            return fail("\"contacts\" must be a list of [layer, layer]");
        pairs.emplace_back(p[0].get<std::string>(), p[1].get<std::string>());
    }
    // Empty and unlisted names are caught there, before the matrix is cleared.
    return contacts.configure_layers(layers, pairs, error);
}

}  // namespace hs
