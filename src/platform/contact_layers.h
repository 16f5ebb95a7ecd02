// The contact layers as data: content/contact_layers.json names the layers every scene uses
// and the only pairs of them whose shapes meet. Scenes reads it once, with the templates.
#pragma once

#include <string>
#include <string_view>

namespace hs {

class Contacts;

// Applies {"layers": [names], "contacts": [[a, b], ...]} to the matrix. On an error (bad JSON,
// a wrong shape, a pair naming an unlisted layer) the matrix is left as it was and `error`
// says what is wrong.
bool read_contact_layers(Contacts& contacts, std::string_view json_text, std::string* error);

}  // namespace hs
