// Version data embedded in an executable: a fixed marker followed by the four 16-bit numbers of
// the product version and their complements, kept in a section of its own. A program gets it by
// linking a source made with mq_version_data() in CMake; any file can be searched for it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace mq {

using TVersionNumbers = std::array<uint16_t, 4>;

// The record's layout: 8 marker bytes, then four little-endian numbers, then their complements.
constexpr std::size_t VersionRecordSize = 24;
// The marker, stored inverted so that this program's own code never holds it in the clear.
constexpr std::array<uint8_t, 8> InvertedVersionMarker = {0x80, 0xB2, 0xAE, 0xA9,
                                                          0xBA, 0xAD, 0xAC, 0xFE};

// The numbers this executable carries (from the project's version).
const TVersionNumbers& EmbeddedProductVersion();

// Searches a file for the first valid record. Nothing for a file without one, for anything that
// is not a regular file, for files over MaxVersionFileSize, and for files that cannot be read.
constexpr int64_t MaxVersionFileSize = int64_t{256} << 20;
std::optional<TVersionNumbers> ReadVersionData(const std::string& FileName);

}  // namespace mq
