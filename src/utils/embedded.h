// Pictures compiled into the program (generated from assets/ at build time).
#pragma once

#include <cstddef>
#include <span>

namespace fok::embedded {

extern const unsigned char icon_ico[];
extern const std::size_t icon_ico_size;
extern const unsigned char surprise_png[];
extern const std::size_t surprise_png_size;
extern const unsigned char btc_qr_png[];
extern const std::size_t btc_qr_png_size;

inline std::span<const unsigned char> icon() {
    return {icon_ico, icon_ico_size};
}
inline std::span<const unsigned char> surprise() {
    return {surprise_png, surprise_png_size};
}
inline std::span<const unsigned char> btc_qr() {
    return {btc_qr_png, btc_qr_png_size};
}

}  // namespace fok::embedded
