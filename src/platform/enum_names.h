// Enums that scene files write by name: one table of names per enum, read and written by
// the two functions here. A name that is not in the table is a FieldError listing them all.
#pragma once

#include <cstddef>
#include <string>

#include "platform/registry.h"

namespace hs {

template <class E>
struct EnumName {
    const char* name;
    E value;
};

template <class E, std::size_t N>
void read_enum_name(const json& j, E& out, const EnumName<E> (&names)[N]) {
    for (const EnumName<E>& n : names)
        if (j == n.name) {
            out = n.value;
            return;
        }
    std::string expected = "expected ";
    for (std::size_t i = 0; i < N; ++i)
        expected += (i == 0 ? "" : i + 1 == N ? " or " : ", ") + ('"' + std::string(names[i].name) + '"');
    throw FieldError(expected);
}

// A value missing from the table (never one that was read) is written as the first name.
template <class E, std::size_t N>
json write_enum_name(E v, const EnumName<E> (&names)[N]) {
    for (const EnumName<E>& n : names)
        if (n.value == v) return n.name;
    return names[0].name;
}

}  // namespace hs
