// The disk map as a standalone SVG picture. Every text from the disk or the command line is shown by the terminal's
// rule (names in the map input, the path here) and then passes xmlEscaped.
#include "svg_report.h"

#include "map_text_fold.h"
#include "terminal_text.h"

#include <tavo/errors.h>
#include <tavo/string.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace quarn_inspect {
namespace {

// The UTF-8 bytes of U+FFFD, which xmlEscaped writes for each byte it can't pass on.
constexpr const char* kReplacement = "\xEF\xBF\xBD";
constexpr std::uint64_t kTickHeight = 6;
// Bounds the ticks that writeScale's loop draws. The closing tick at the bar's end comes on top of
// these.
constexpr std::uint64_t kMaxTicks = 8;
// Tick labels closer than this to the previous one are left out, where widened areas crowd the scale.
constexpr long double kMinTickLabelGap = 64;
// An estimate, since a sans-serif font has no single character width. Label fitting and legend
// folding both rest on it, so text wider than this on average can still run over.
constexpr long double kCharacterWidth = 7.2;
constexpr long double kLabelPadding = 6;
constexpr std::uint64_t kLegendRowHeight = 20;
// A legend row's text starts right of its swatch and folds where it would pass the bar's end.
constexpr std::uint64_t kLegendTextOffset = 18;
// (960 - 18) / 7.2 is 130.8, so a legend line holds 130 columns.
constexpr std::size_t kLegendColumns = static_cast<std::size_t>((kSvgBarWidth - kLegendTextOffset) / kCharacterWidth);
// The mark right of the bar's end where an extent runs past the disk's end.
constexpr std::uint64_t kPastTheEndMarkWidth = 10;

struct Paint {
  const char* fill;
  const char* text;
};

constexpr Paint kTablePaint{"#3b3b3b", "#ffffff"};
constexpr Paint kContainerPaint{"#e3d7ad", "#000000"};
constexpr Paint kFreePaint{"#f0f0f0", "#000000"};
constexpr Paint kMergedPaint{"#a0a0a0", "#000000"};
// The swatch of a legend row that no area shows.
constexpr const char* kNoFill = "#ffffff";
constexpr const char* kPastTheEndFill = "#d62728";
// Indexed by a legend entry's colourSlot. With fewer initialisers than slots the rest would hold
// null pointers, which must not be streamed, so keep the list as long as kPartitionColourSlots.
constexpr Paint kPartitionPaints[kPartitionColourSlots] = {
    {"#4e79a7", "#ffffff"}, {"#59a14f", "#ffffff"}, {"#b07aa1", "#ffffff"}, {"#76b7b2", "#000000"},
    {"#e15759", "#ffffff"}, {"#f28e2b", "#000000"}, {"#9c755f", "#ffffff"}, {"#edc948", "#000000"}};

// The largest 64-bit value has 20 digits, so 24 bytes leave room for the terminator.
std::string decimal(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%" PRIu64, value);
  return text;
}

// One decimal is enough for a coordinate: 7.25 px and the like need no more. The decimal separator
// comes from the current C locale, and SVG numbers need a dot there.
std::string pixels(long double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1Lf", value);
  return text;
}

// The length of a well-formed UTF-8 sequence at text[i] that XML allows, or 0.
std::size_t allowedSequenceAt(const std::string& text, std::size_t i) {
  // A malformed sequence decodes to code point 0 with byte count 0, so it yields 0 by either
  // branch below. A real NUL byte also yields 0, as a control. Surrogates need no test here
  // because the decoder already refuses them.
  DecodedCharacter decoded = decodeUtf8At(text, i);
  char32_t codePoint = decoded.codePoint;
  bool control = codePoint < 0x20 && codePoint != '\t' && codePoint != '\n' && codePoint != '\r';
  bool nonCharacter = codePoint == 0xFFFE || codePoint == 0xFFFF;
  return control || nonCharacter ? 0 : decoded.byteCount;
}

// Null means that the character stands for itself. Looking at one byte is enough: the bytes of a
// multi-byte UTF-8 character are all 0x80 or above and can't equal a markup character.
const char* entityOf(char character) {
  switch (character) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&apos;";
    default:
      return nullptr;
  }
}

// Counts code points by skipping continuation bytes, those of the form 10xxxxxx: a two-byte "é"
// counts once. Wide characters also count as one, unlike in displayWidth.
std::size_t charactersOf(const std::string& utf8) {
  std::size_t count = 0;
  for (char byte : utf8) {
    count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
  }
  return count;
}

// The paint of a kind of area that has one; a partition's comes from its legend entry.
Paint paintOfKind(MapKind kind) {
  // There is no default label, so a compiler that checks enum switches can point here when a
  // MapKind is added. A partition ends up with the free paint only when paintOf found no legend
  // entry for it.
  switch (kind) {
    case MapKind::Table:
      return kTablePaint;
    case MapKind::Container:
      return kContainerPaint;
    case MapKind::Merged:
      return kMergedPaint;
    case MapKind::Free:
    case MapKind::Partition:
      break;
  }
  return kFreePaint;
}

Paint paintOf(const MapLayout& layout, const MapSegment& segment) {
  const MapLegendEntry* entry = legendEntryOf(layout, segment);
  // An extended partition can have a legend entry too, but it keeps the container paint. The slot
  // counts for partitions alone.
  return segment.kind == MapKind::Partition && entry ? kPartitionPaints[entry->colourSlot] : paintOfKind(segment.kind);
}

const char* kindText(MapKind kind) {
  switch (kind) {
    case MapKind::Table:
      return "table structures";
    case MapKind::Partition:
      return "partition";
    case MapKind::Container:
      return "extended partition";
    case MapKind::Merged:
      return "merged areas";
    case MapKind::Free:
      break;
  }
  return "free space";
}

// The data-kind values, written into the markup without escaping, so they must stay free of markup
// characters. Scripts or styles that select areas would match on these words, unlike the prose of
// kindText.
const char* kindAttribute(MapKind kind) {
  switch (kind) {
    case MapKind::Table:
      return "table";
    case MapKind::Partition:
      return "partition";
    case MapKind::Container:
      return "container";
    case MapKind::Merged:
      return "merged";
    case MapKind::Free:
      break;
  }
  return "free";
}

// Builds plain text with one fact per line. The names in it come from the disk, so the caller must
// pass the result through xmlEscaped. The segment needs at least one block: start 2048 with length
// 2048 shows end 4095, while length 0 would show an end before the start.
std::string tooltipOf(const MapInput& input, const MapLayout& layout, const MapSegment& segment) {
  std::string tooltip = kindText(segment.kind);
  const MapExtent* extent = segment.extent == kNoExtent ? nullptr : &input.extents[segment.extent];
  // Entry number 0 stands for an extent without a number.
  if (extent && extent->entryNumber != 0) {
    tooltip += " " + decimal(extent->entryNumber);
  }
  // The end is the last block, as the table shows it.
  tooltip += "\nstart " + decimal(segment.start) + ", end " + decimal(segment.start + (segment.length - 1)) +
             ", length " + decimal(segment.length) + " blocks\nsize " + mapSizeText(segment.length, input.blockSize);
  if (extent && !extent->typeName.empty()) {
    tooltip += "\ntype " + extent->typeName;
  }
  if (extent && !extent->name.empty()) {
    tooltip += "\nname " + extent->name;
  }
  if (segment.kind == MapKind::Merged) {
    tooltip += "\n" + mergedContentsText(input, segment.mergedExtents, segment.mergedFree);
  }
  // The binary search needs layout.pastTheEnd in ascending order. The lines above give the drawn
  // part of the extent, so this one adds the length that the table claims.
  if (extent && std::binary_search(layout.pastTheEnd.begin(), layout.pastTheEnd.end(), segment.extent)) {
    tooltip += "\nruns past the disk's end: " + decimal(extent->length) + " blocks in the table";
  }
  return tooltip;
}

// The label inside an area: the partition's name or type, else its legend key, else none where nothing fits.
std::string labelOf(const MapInput& input, const MapLayout& layout, const MapSegment& segment) {
  // Areas without a legend entry stay unlabelled. Where there is an entry, the segment is taken to
  // have an extent, so its index is used below without a test for kNoExtent.
  const MapLegendEntry* entry = legendEntryOf(layout, segment);
  if (!entry) {
    return std::string();
  }
  const MapExtent& extent = input.extents[segment.extent];
  // The first candidate that fits wins; nothing is shortened. A ten-character name needs 10 * 7.2
  // + 6 = 78 px. The one-character key needs 13.2 px, so it fits in 14 px but not in 13.
  for (const std::string& label : {extent.name, extent.typeLabel, std::string(1, entry->key)}) {
    if (!label.empty() && charactersOf(label) * kCharacterWidth + kLabelPadding <= segment.width) {
      return label;
    }
  }
  return std::string();
}

void writeArea(std::ostream& out, const MapInput& input, const MapLayout& layout, const MapSegment& segment) {
  Paint paint = paintOf(layout, segment);
  // Segment positions count from the bar's left end, so the margin is added here.
  std::uint64_t x = kSvgMargin + segment.position;
  out << "<rect class=\"area\" data-kind=\"" << kindAttribute(segment.kind) << "\" data-start=\"" << segment.start
      << "\" data-length=\"" << segment.length << "\" x=\"" << x << "\" y=\"" << kSvgBarTop << "\" width=\""
      << segment.width << "\" height=\"" << kSvgBarHeight << "\" fill=\"" << paint.fill << "\"><title>"
      << xmlEscaped(tooltipOf(input, layout, segment)) << "</title></rect>\n";
  std::string label = labelOf(input, layout, segment);
  if (!label.empty()) {
    // Dividing by 2.0L keeps the half pixel of an odd width. The 4 px below the bar's middle puts
    // the baseline where the text looks centred. The text lies over the rectangle, and without
    // pointer-events="none" it would catch the mouse and keep the area's tooltip from showing.
    out << "<text x=\"" << pixels(x + segment.width / 2.0L) << "\" y=\"" << kSvgBarTop + kSvgBarHeight / 2 + 4
        << "\" text-anchor=\"middle\" fill=\"" << paint.text << "\" pointer-events=\"none\">" << xmlEscaped(label)
        << "</text>\n";
  }
}

void writeTick(std::ostream& out, long double x, const std::string& label) {
  // With the current geometry the tick runs from 88 to 94 and its label's baseline is 108, above
  // the 114 that writeMapSvg takes as the scale's bottom.
  std::uint64_t top = kSvgBarTop + kSvgBarHeight;
  out << "<line x1=\"" << pixels(x) << "\" y1=\"" << top << "\" x2=\"" << pixels(x) << "\" y2=\""
      << top + kTickHeight << "\" stroke=\"#000000\"/>\n";
  if (!label.empty()) {
    out << "<text x=\"" << pixels(x) << "\" y=\"" << top + kTickHeight + 14 << "\" text-anchor=\"middle\">"
        << xmlEscaped(label) << "</text>\n";
  }
}

// Ticks at multiples of a power of two bytes, at most kMaxTicks of them, placed through the areas they fall in so
// that they agree with the bar where widened areas stretch it; the span's end closes the scale.
void writeScale(std::ostream& out, const MapLayout& layout) {
  // Floating point, because blocks times block size can exceed 64 bits.
  long double spanBytes = static_cast<long double>(layout.spanLength) * static_cast<long double>(layout.blockSize);
  long double step = static_cast<long double>(layout.blockSize);
  // Starting from one block and doubling keeps each tick on a block boundary. For 100 GiB in
  // 512-byte blocks the step stops at 16 GiB, as 100 / 16 is 6.25, which gives seven ticks from 0
  // to 96 GiB.
  while (spanBytes / step > kMaxTicks) {
    step *= 2;
  }
  out << "<g id=\"scale\" font-size=\"11\">\n";
  // Far enough left that the tick at 0 gets its label.
  long double lastLabel = -kMinTickLabelGap;
  for (long double bytes = 0; bytes < spanBytes; bytes += step) {
    long double x = kSvgMargin + positionOfBlock(layout, static_cast<std::uint64_t>(bytes / layout.blockSize));
    // The gap is measured from the last labelled tick, not the last tick. With ticks at 32, 80 and
    // 100 px, the one at 80 stays bare and the one at 100 is labelled.
    bool labelled = x - lastLabel >= kMinTickLabelGap;
    writeTick(out, x, labelled ? mapSizeText(static_cast<std::uint64_t>(bytes), 1) : std::string());
    lastLabel = labelled ? x : lastLabel;
  }
  long double end = static_cast<long double>(kSvgMargin + layout.width);
  // The closing tick is drawn in any case, but its label yields to the one before. In the 100 GiB
  // example on an evenly scaled 960 px bar, 96 GiB lies about 38 px before the end, so the end has
  // no label.
  writeTick(out, end, end - lastLabel >= kMinTickLabelGap ? mapSizeText(layout.spanLength, layout.blockSize) : "");
  out << "</g>\n";
}

bool shows(const MapLayout& layout, MapKind kind) {
  for (const MapSegment& segment : layout.segments) {
    if (segment.kind == kind) {
      return true;
    }
  }
  return false;
}

// A legend row: its swatch's fill, or null for a row that goes on with the text of the one above, and its text.
struct LegendRow {
  // Not owned: it points to one of the paint constants above, which live as long as the program.
  const char* fill;
  std::string text;
};

// The legend's rows, in the terminal's order, each text folded to the bar's width.
std::vector<LegendRow> legendRowsOf(const MapInput& input, const MapLayout& layout) {
  std::vector<LegendRow> rows;
  // Only the first line of a folded text carries the fill. The others get null, so writeLegend
  // draws one swatch per text.
  auto add = [&rows](const char* fill, const std::string& text) {
    std::vector<std::string> lines = foldedLines(text, kLegendColumns, 0);
    for (std::size_t index = 0; index < lines.size(); ++index) {
      rows.push_back(LegendRow{index == 0 ? fill : nullptr, lines[index]});
    }
  };
  // Containers and partitions are left to the loop over the legend entries, which gives each its
  // own row.
  for (MapKind kind : {MapKind::Table, MapKind::Free}) {
    if (shows(layout, kind)) {
      add(paintOfKind(kind).fill, kindText(kind));
    }
  }
  for (const MapLegendEntry& entry : layout.legend) {
    const MapExtent& extent = input.extents[entry.extent];
    bool container = extent.kind == MapKind::Container;
    add(container ? kContainerPaint.fill : kPartitionPaints[entry.colourSlot].fill,
        std::string(1, entry.key) + "  " + legendText(extent, input.blockSize) + (container ? "  (extended)" : ""));
  }
  // Takes the layout's merged lists, where an area's tooltip takes those of its own segment.
  if (layout.anyMerged) {
    add(kMergedPaint.fill, "too small for " + decimal(layout.minimumWidth) + " px each, merged: " +
                               mergedContentsText(input, layout.mergedExtents, layout.mergedFree));
  }
  // These extents are drawn in part. Those in beyondTheEnd, further down, are not drawn at all and
  // so get the empty swatch.
  if (!layout.pastTheEnd.empty()) {
    add(kPastTheEndFill,
        "runs past the disk's end, drawn up to it: " + mergedContentsText(input, layout.pastTheEnd, false));
  }
  if (!layout.emptyPartitions.empty()) {
    add(kNoFill, "not drawn, without blocks: " + partitionNumbersText(input, layout.emptyPartitions));
  }
  for (const MapHiddenGroup& group : layout.hidden) {
    add(kNoFill, "not drawn, hidden under " + hiddenUnderText(input, group) + ": " +
                     partitionNumbersText(input, group.partitions));
  }
  if (!layout.beyondTheEnd.empty()) {
    add(kNoFill, "not drawn, past the disk's end: " + mergedContentsText(input, layout.beyondTheEnd, false));
  }
  return rows;
}

void writeLegend(std::ostream& out, const std::vector<LegendRow>& rows, std::uint64_t top) {
  out << "<g id=\"legend\">\n";
  // y is the text's baseline. The swatch, from y - 11 to y + 1, stands beside the letters.
  std::uint64_t y = top;
  for (const LegendRow& row : rows) {
    if (row.fill != nullptr) {
      out << "<rect x=\"" << kSvgMargin << "\" y=\"" << y - 11 << "\" width=\"12\" height=\"12\" fill=\"" << row.fill
          << "\" stroke=\"#808080\"/>\n";
    }
    out << "<text x=\"" << kSvgMargin + kLegendTextOffset << "\" y=\"" << y << "\">" << xmlEscaped(row.text)
        << "</text>\n";
    y += kLegendRowHeight;
  }
  out << "</g>\n";
}

// A triangle right of the bar's end, pointing on past it.
void writePastTheEndMark(std::ostream& out, const MapInput& input, const MapLayout& layout) {
  // The mark lies in the right margin. With a 960 px bar it runs from 994 to 1004, inside a
  // picture 1024 px wide, so a wider mark must still fit in kSvgMargin.
  std::uint64_t x = kSvgMargin + layout.width + 2;
  out << "<polygon id=\"past-end-mark\" points=\"" << x << ',' << kSvgBarTop << ' ' << x + kPastTheEndMarkWidth << ','
      << kSvgBarTop + kSvgBarHeight / 2 << ' ' << x << ',' << kSvgBarTop + kSvgBarHeight << "\" fill=\""
      << kPastTheEndFill << "\"><title>"
      << xmlEscaped("runs past the disk's end: " + mergedContentsText(input, layout.pastTheEnd, false))
      << "</title></polygon>\n";
}

}  // namespace

std::string xmlEscaped(const std::string& utf8) {
  std::string escaped;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t length = allowedSequenceAt(utf8, i);
    // Skipping a single byte lets the scan pick up at the next valid character. A forbidden
    // character of several bytes therefore becomes several replacements: U+FFFE has three bytes
    // and gives three.
    if (length == 0) {
      escaped += kReplacement;
      ++i;
    } else if (const char* entity = entityOf(utf8[i])) {
      escaped += entity;
      ++i;
    } else {
      escaped.append(utf8, i, length);
      i += length;
    }
  }
  return escaped;
}

void writeMapSvg(std::ostream& out, const std::string& path, const MapInput& input) {
  MapLayout layout = layOutMap(input, kSvgBarWidth, kSvgMinimumAreaWidth);
  // With the current geometry this is 114, and the legend's first baseline is 134, or 154 when the
  // note on widened areas needs its line.
  std::uint64_t scaleBottom = kSvgBarTop + kSvgBarHeight + kTickHeight + 20;
  std::uint64_t legendTop = scaleBottom + (layout.anyWidened ? 20 : 0) + 20;
  std::uint64_t width = layout.width + 2 * kSvgMargin;
  // The rows are folded before anything is written, because their number sets the height that the
  // root element states first: three rows without the note give 134 + 60 + 32 = 226.
  std::vector<LegendRow> legendRows = legendRowsOf(input, layout);
  std::uint64_t height = legendTop + legendRows.size() * kLegendRowHeight + kSvgMargin;
  // The path as every output shows a path, its controls as escapes.
  std::string shownPath = escapedForTerminal(path);
  std::string heading = shownPath + ": " + mapSizeText(layout.spanLength, layout.blockSize);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << ' ' << height
      << "\" font-family=\"sans-serif\" font-size=\"12\" shape-rendering=\"crispEdges\">\n"
      << "<title>" << xmlEscaped("Disk map of " + shownPath) << "</title>\n"
      << "<rect width=\"" << width << "\" height=\"" << height << "\" fill=\"#ffffff\"/>\n"
      << "<text x=\"" << kSvgMargin << "\" y=\"24\" font-size=\"14\">" << xmlEscaped(heading) << "</text>\n"
      << "<g id=\"bar\">\n";
  for (const MapSegment& segment : layout.segments) {
    writeArea(out, input, layout, segment);
  }
  // The outline follows the areas, since SVG paints in document order and they would otherwise
  // cover its inner half.
  out << "<rect x=\"" << kSvgMargin << "\" y=\"" << kSvgBarTop << "\" width=\"" << layout.width << "\" height=\""
      << kSvgBarHeight << "\" fill=\"none\" stroke=\"#808080\"/>\n";
  if (!layout.pastTheEnd.empty()) {
    writePastTheEndMark(out, input, layout);
  }
  out << "</g>\n";
  if (!layout.segments.empty()) {
    writeScale(out, layout);
  }
  // The same condition reserved the 20 px for this note in legendTop; change both together.
  if (layout.anyWidened) {
    out << "<text id=\"scale-note\" x=\"" << kSvgMargin << "\" y=\"" << scaleBottom + 16
        << "\" font-size=\"11\">Not to scale where areas smaller than " << layout.minimumWidth
        << " px are drawn " << layout.minimumWidth << " px wide.</text>\n";
  }
  writeLegend(out, legendRows, legendTop);
  out << "</svg>\n";
}

void writeMapSvgFile(const std::string& svgPath, const std::string& path, const MapInput& input) {
  // The picture is complete in memory before the file is opened. Opening truncates, so an
  // exception while drawing leaves an existing file as it was.
  std::ostringstream picture;
  writeMapSvg(picture, path, input);
  // svgPath is UTF-8, which u8path converts to the platform's own form. Binary mode keeps LF line
  // ends on Windows.
  std::ofstream file(std::filesystem::u8path(svgPath), std::ios::binary | std::ios::trunc);
  file << picture.str();
  // Closing flushes the buffer, so a full disk may show only now. The one test afterwards also
  // covers a failed open or write, as the stream keeps its error state; the destructor would drop
  // a late error silently.
  file.close();
  if (!file) {
    throw tavo::CError("cannot write the map to " + tavo::String(svgPath));
  }
}

}  // namespace quarn_inspect
