#pragma once

// Four-part file versions embedded in executables. The build puts the program's version into a
// named ELF section (kvor_embed_version in calculator/CMakeLists.txt) as four 16-bit numbers in
// the file's byte order; readEmbeddedVersion() finds it in any ELF file.

#include <QString>

#include <array>

namespace os {

inline constexpr const char *kVersionSectionName = ".kvor_version";

// The four parts of the file's embedded version; false (parts untouched) when the file cannot be
// read, is not an ELF file or has no such section.
bool readEmbeddedVersion(const QString &fileName, std::array<quint16, 4> &parts);

} // namespace os
