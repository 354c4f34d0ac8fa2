// The dump script's grammar, field by field; every number is bounded as it is read.
#include "sfdisk_dump.h"

#include "script_values.h"

#include <quarn/partitions.h>

#include <tavo/errors.h>

#include <sstream>
#include <stdexcept>

namespace quarn::layout_input {
namespace {

// Turns the text of a partition dump into a layout script, one line at a time. Each line is
// trimmed and then read as a header, which sets a value on the script, or as a partition, which is
// split into fields and appended. Headers must come first, since the label and block size they set
// decide how the partition fields are read. The value parsers throw std::invalid_argument without
// a position, and the reading loop rethrows it with the line number.
constexpr std::size_t kMaxLineBytes = 64 * 1024;

[[noreturn]] void refuse(std::size_t line, const std::string& what) {
  throw tavo::CError("line " + std::to_string(line) + " of the dump: " + what);
}

// Blank text has to return early, because substr throws when its start is npos. Dropping \r lets
// dumps with CRLF line ends through.
std::string trimmed(const std::string& text) {
  std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) {
    return std::string();
  }
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The fields of a partition line, split at commas outside quotes.
std::vector<std::string> fieldsOf(const std::string& text) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char character = text[i];
    // A backslash and the character after it are kept as a pair, so that an escaped quote does not
    // end the quoted text: name="a\",b" stays one field. The quotes and escapes stay in the field
    // for unquoted to decode.
    if (quoted && character == '\\' && i + 1 < text.size()) {
      field += character;
      field += text[++i];
      continue;
    }
    if (character == '"') {
      quoted = !quoted;
    }
    if (character == ',' && !quoted) {
      fields.push_back(trimmed(field));
      field.clear();
    } else {
      field += character;
    }
  }
  if (quoted) {
    throw std::invalid_argument("a quoted value has no closing quote");
  }
  fields.push_back(trimmed(field));
  return fields;
}

// The number that ends a device path ("disk.img3", "/dev/nvme0n1p3"), 0 when it ends in none.
unsigned numberOfDevice(const std::string& device) {
  // When the whole text is digits, npos + 1 wraps to 0 and all of it is the number. For
  // /dev/nvme0n1p3 the digits start at 13 of 14 characters, giving 3. The limit of four digits
  // keeps stoul in range.
  std::size_t digits = device.find_last_not_of("0123456789") + 1;
  if (digits == device.size() || device.size() - digits > 4) {
    return 0;
  }
  return static_cast<unsigned>(std::stoul(device.substr(digits)));
}

// Holds the state of a single dump, which builds up across lines and is not reset, so each dump
// needs its own reader.
class DumpReader {
 public:
  LayoutScript read(const std::string& text) {
    std::istringstream lines(text);
    std::size_t number = 0;
    for (std::string line; std::getline(lines, line);) {
      ++number;
      if (line.size() > kMaxLineBytes) {
        refuse(number, "the line is longer than " + std::to_string(kMaxLineBytes) + " bytes");
      }
      try {
        readLine(trimmed(line));
      } catch (const std::invalid_argument& error) {
        refuse(number, error.what());
      }
    }
    // A dump without partitions has not had its label-id parsed yet.
    applyLabelID();
    return script;
  }

 private:
  void readLine(const std::string& line) {
    if (line.empty() || line[0] == '#') {
      return;
    }
    std::size_t colon = line.find(':');
    std::size_t equals = line.find('=');
    // Only a partition line has fields with values.
    if (equals == std::string::npos) {
      if (colon == std::string::npos) {
        throw std::invalid_argument("the line is neither a header (key: value) nor a partition");
      }
      // The partitions already read used the label and block size, so a header can no longer
      // change them.
      if (partitionsStarted) {
        throw std::invalid_argument("a header line follows the partitions");
      }
      readHeader(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
      return;
    }
    partitionsStarted = true;
    unsigned deviceNumber = 0;
    std::string fields = line;
    // Only a colon before the first equals sign ends a device path; a later one belongs to a
    // value, as in attrs="GUID:60".
    if (colon != std::string::npos && (equals == std::string::npos || colon < equals)) {
      deviceNumber = numberOfDevice(trimmed(line.substr(0, colon)));
      if (deviceNumber == 0) {
        throw std::invalid_argument("the device path before the colon ends in no partition number");
      }
      fields = line.substr(colon + 1);
    }
    readPartition(deviceNumber, fieldsOf(fields));
  }

  void readHeader(const std::string& key, const std::string& value) {
    if (key == "label") {
      if (value != "gpt" && value != "dos") {
        throw std::invalid_argument("label " + value + " is neither gpt nor dos");
      }
      script.label = value == "gpt" ? LayoutLabel::GPT : LayoutLabel::MBR;
    } else if (key == "label-id") {
      labelID = value;
    } else if (key == "unit") {
      if (value != "sectors") {
        throw std::invalid_argument("unit " + value + " is not sectors");
      }
    } else if (key == "first-lba") {
      script.shape.firstUsableBlock = parseCount(value, "first-lba");
    } else if (key == "last-lba") {
      // The last usable block follows the target's end; the value is only checked.
      parseCount(value, "last-lba");
    } else if (key == "table-length") {
      script.shape.entryCount = parseEntryCount(value);
    } else if (key == "sector-size") {
      script.blockSize = parseBlockSize(value);
    } else if (key != "device" && key != "grain") {
      throw std::invalid_argument("unknown header " + key);
    }
  }

  // The label-id is parsed late because its form depends on the label, which may stand on a later
  // header line. Clearing the text makes further calls do nothing.
  void applyLabelID() {
    if (labelID.empty()) {
      return;
    }
    if (script.label == LayoutLabel::GPT) {
      script.diskID = parseGUID(labelID, "label-id");
    } else {
      script.signature = parseSignature(labelID);
    }
    labelID.clear();
  }

  unsigned nextNumber(unsigned deviceNumber) {
    if (deviceNumber != 0) {
      return deviceNumber;
    }
    unsigned previous = script.partitions.empty() ? 0 : script.partitions.back().entry;
    // With an extended partition at 2 and no device path, the next partition gets 5 rather than 3,
    // and the one after it 6.
    if (script.label == LayoutLabel::MBR && extendedSeen && previous < 4) {
      return 5;
    }
    return previous + 1;
  }

  void readPartition(unsigned deviceNumber, const std::vector<std::string>& fields) {
    applyLabelID();
    if (script.partitions.size() == kMaxPartitions) {
      throw std::invalid_argument("more than " + std::to_string(kMaxPartitions) + " partitions");
    }
    ScriptPartition partition;
    partition.entry = nextNumber(deviceNumber);
    bool typeGiven = false;
    for (const std::string& field : fields) {
      if (field.empty()) {
        continue;
      }
      std::size_t equals = field.find('=');
      std::string key = trimmed(field.substr(0, equals));
      std::string value = equals == std::string::npos ? std::string() : trimmed(field.substr(equals + 1));
      if (equals == std::string::npos && key != "bootable") {
        throw std::invalid_argument("field " + key + " has no value");
      }
      // readField stands first so that it still runs once the type is known; the other order would
      // skip the remaining fields.
      typeGiven = readField(partition, key, value) || typeGiven;
    }
    if (!typeGiven) {
      partition.gptType = linuxFileSystemType();
      partition.mbrType = 0x83;
    }
    extendedSeen = extendedSeen || (script.label == LayoutLabel::MBR && quarn::CMBRPartition::isExtendedMBRType(partition.mbrType));
    script.partitions.push_back(partition);
  }

  // True for the type field.
  bool readField(ScriptPartition& partition, const std::string& key, const std::string& value) {
    bool gpt = script.label == LayoutLabel::GPT;
    if (key == "start") {
      // The block size is settled by now: 1MiB is 2048 blocks at 512 bytes, but 256 at 4096.
      partition.start = parseBlocks(value, script.blockSize, "start");
    } else if (key == "size") {
      partition.size = parseBlocks(value, script.blockSize, "size");
    } else if (key == "type" || key == "Id") {
      if (gpt) {
        partition.gptType = parseGPTType(value);
      } else {
        partition.mbrType = parseMBRType(value);
      }
      return true;
    } else if (key == "uuid" && gpt) {
      partition.gptID = parseGUID(value, "uuid");
    } else if (key == "name" && gpt) {
      partition.name = unquoted(value);
    } else if (key == "attrs" && gpt) {
      partition.attributes = parseAttributes(unquoted(value));
    } else if (key == "bootable" && !gpt) {
      partition.boot = true;
    } else {
      // Known fields of the other label end up here too, such as uuid under dos or bootable under
      // gpt.
      throw std::invalid_argument("field " + key + " does not belong to a " + (gpt ? "gpt" : "dos") +
                                  " partition");
    }
    return false;
  }

  LayoutScript script;
  // The label-id as written, empty when there is none or it has been applied.
  std::string labelID;
  bool partitionsStarted = false;
  bool extendedSeen = false;
};

}  // namespace

LayoutScript parseSfdiskDump(const std::string& text) {
  return DumpReader().read(text);
}

}  // namespace quarn::layout_input
