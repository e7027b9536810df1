#pragma once
// How the run settings' readiness line looks: the keys area says which look, the run area shows it.

namespace vorlenta {

enum class ReadinessTone { Neutral, Ready, Warning };

// The readiness line's styles.
inline constexpr const char* READINESS_WARNING_STYLE = "color: #9a4b00; font-weight: 750;";
inline constexpr const char* READINESS_READY_STYLE = "color: #15803d; font-weight: 750;";
inline constexpr const char* READINESS_NEUTRAL_STYLE = "color: #64748b;";

inline constexpr const char* readiness_style(ReadinessTone tone) {
    switch (tone) {
        case ReadinessTone::Ready:
            return READINESS_READY_STYLE;
        case ReadinessTone::Warning:
            return READINESS_WARNING_STYLE;
        case ReadinessTone::Neutral:
            break;
    }
    return READINESS_NEUTRAL_STYLE;
}

}  // namespace vorlenta
