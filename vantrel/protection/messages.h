// The system's fixed message table. Every error and display text that the
// library produces comes from here, used exactly as it stands.
#pragma once

#include <string_view>

namespace vantrel::messages {

inline constexpr std::string_view kCircularProtection =
    "Circular Protection detected, Protection Object is invalid.";
inline constexpr std::string_view kInvalidPointer = "Invalid pointer operation";
// FormatMessage fills the placeholders, putting the next argument text in place of each %s or %d
// in order; any placeholder left without an argument stays in the text literally.
inline constexpr std::string_view kStringFormatNotExists = "String Format \"%d\" not exists.";
inline constexpr std::string_view kCannotConvertToFormat = "Input can not be convert to %s Format.";
inline constexpr std::string_view kNotValidFormat = "Input is not an valid %s Format.";
// Takes three arguments in order: the algorithm name for %s, then the lower and upper key size for
// the two %d, so {"X", "16", "32"} ends in "16-32 bytes"; the carriage return and line feed split
// the text over two lines.
inline constexpr std::string_view kInvalidKeyLength =
    "Length from Encryptionkey is invalid.\r\nKeysize for %s must be to %d-%d bytes";
inline constexpr std::string_view kNotInitialized =
    "%s is not initialized call Init() or InitKey() before.";
inline constexpr std::string_view kCannotOpenFile = "Cannot open file %s";
inline constexpr std::string_view kCannotCreateFile = "Cannot create file %s";

// Display names of the string formats; none of them carries a placeholder.
inline constexpr std::string_view kFormatCopy = "copy Input to Output";
inline constexpr std::string_view kFormatHex = "Hexadecimal";
inline constexpr std::string_view kFormatHexLower = "Hexadecimal lowercase";
inline constexpr std::string_view kFormatMime64 = "MIME Base 64";
inline constexpr std::string_view kFormatUU = "UU Coding";
inline constexpr std::string_view kFormatXX = "XX Coding";

}  // namespace vantrel::messages
