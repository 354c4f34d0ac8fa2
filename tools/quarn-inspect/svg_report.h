// The disk map as a standalone SVG picture: the bar to scale, a tooltip per area, a byte scale and a legend.
#pragma once

#include "map_layout.h"

#include <ostream>
#include <string>

namespace quarn_inspect {

// The bar's geometry in pixels, fixed so that a picture of the same disk always looks the same.
constexpr std::uint64_t kSvgMargin = 32;
constexpr std::uint64_t kSvgBarWidth = 960;
constexpr std::uint64_t kSvgBarTop = 40;
constexpr std::uint64_t kSvgBarHeight = 48;
// An area smaller than this is still drawn this wide, so that a one-block structure stays visible.
constexpr std::uint64_t kSvgMinimumAreaWidth = 3;

void writeMapSvg(std::ostream& out, const std::string& path, const MapInput& input);

// Writes the picture to the file at svgPath; throws tavo::CError when the file cannot be written.
void writeMapSvgFile(const std::string& svgPath, const std::string& path, const MapInput& input);

// Text for XML content and attribute values: markup characters as entities, invalid UTF-8 and characters XML
// forbids as U+FFFD.
std::string xmlEscaped(const std::string& utf8);

}  // namespace quarn_inspect
