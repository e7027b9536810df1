#pragma once
// The product's name and version, read by everything that shows or records them.

namespace vorlenta {

inline constexpr const char* APP_NAME = "Vorlenta Localizer";
inline constexpr const char* APP_VERSION = "0.8.74";

}  // namespace vorlenta
