// Whether an export crosses the bridge as its values alone, the PLAIN rows of
// export_list.h: at most five 4-byte integer parameters (a request's arg[])
// and an integer result of at most 4 bytes (a reply's result).
#pragma once

#include <stddef.h>

#include <type_traits>

#include "UvcLq73.h"

namespace uvclq73::bridge {

template <typename T>
constexpr bool kPlainArgument = std::is_integral<T>::value && sizeof(T) == 4;

template <typename Function>
struct PlainCall : std::false_type {};

template <typename Ret, typename... Params>
struct PlainCall<Ret(LQ73_API *)(Params...)>
    : std::integral_constant<bool, std::is_integral<Ret>::value && sizeof(Ret) <= 4 &&
                                       sizeof...(Params) <= 5 && (kPlainArgument<Params> && ...)> {
};

// Stops the build at a PLAIN row whose function is not plain, naming it.
#define LQ73_ASSERT_PLAIN(function)                                                 \
  static_assert(uvclq73::bridge::PlainCall<decltype(&::function)>::value, #function \
                ": a PLAIN row of export_list.h takes at most five 4-byte "         \
                "integers and returns an integer of at most 4 bytes: make it OWN")

}  // namespace uvclq73::bridge
