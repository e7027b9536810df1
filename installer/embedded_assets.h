#pragma once
// The images the installer carries inside itself: the product icon (ICO with ten sizes) and the six
// flags (30 x 20, 24-bit bottom-up bitmaps).

#include <cstddef>

namespace vorlenta::installer {

extern const unsigned char kAppIcon[];
extern const std::size_t kAppIconSize;
extern const unsigned char kFlag_gb[], kFlag_ru[], kFlag_es[], kFlag_br[], kFlag_de[], kFlag_jp[];
extern const std::size_t kFlag_gbSize, kFlag_ruSize, kFlag_esSize, kFlag_brSize, kFlag_deSize, kFlag_jpSize;

}  // namespace vorlenta::installer
