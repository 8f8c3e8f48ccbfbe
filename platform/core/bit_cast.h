// std::bit_cast, or, where the library is older (the browser build's), the
// same copy of a value's bytes into another type of its size.
#pragma once

#include <bit>
#include <cstring>
#include <type_traits>

namespace kb {

#if defined(__cpp_lib_bit_cast)
using std::bit_cast;
#else
template <class To, class From>
To bit_cast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}
#endif

}  // namespace kb
