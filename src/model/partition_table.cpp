// CPartitionTable and its MBR and GPT kinds: a disk identifier and a shared, ordered list of shared extents.
#include <quarn/tables.h>
#include <tavo/errors.h>

namespace quarn {

CPartitionTable::CPartitionTable(Type tableType) : type(tableType), extents(new tavo::TArray<tavo::P<CDiskExtent>>()) {}

// Copies share the list object: an extent added through either table is seen through both.
CPartitionTable::CPartitionTable(const CPartitionTable& other) = default;

// A move shares too, so that the moved-from table still refers to the list.
CPartitionTable::CPartitionTable(CPartitionTable&& other) noexcept
    : CPartitionTable(static_cast<const CPartitionTable&>(other)) {}

CPartitionTable& CPartitionTable::operator=(const CPartitionTable& other) = default;

CPartitionTable& CPartitionTable::operator=(CPartitionTable&& other) noexcept {
  return *this = static_cast<const CPartitionTable&>(other);
}

CPartitionTable::~CPartitionTable() = default;

// A null element would break every walker of the list, so it is refused here.
void CPartitionTable::add(CDiskExtent* extent) { add(tavo::keepReference(extent, "CPartitionTable::add")); }

void CPartitionTable::add(const tavo::P<CDiskExtent>& extent) {
  if (!extent) {
    throw tavo::CInvalidArgError("CPartitionTable::add", "extent is null");
  }
  extents->append(extent);
}

tavo::P<tavo::ITEnum<tavo::P<CDiskExtent>>> CPartitionTable::getDiskExtents() const { return extents->getEnum(); }

tavo::TArray<tavo::P<CDiskExtent>>& CPartitionTable::getDiskExtentArray() const { return *extents; }

CPartitionTable::Type CPartitionTable::getType() const { return type; }

CMBRPartitionTable::CMBRPartitionTable(unsigned int diskSignature)
    : CPartitionTable(TYPE_MBR), signature(diskSignature) {}

CMBRPartitionTable::CMBRPartitionTable(const CMBRPartitionTable& other) = default;
CMBRPartitionTable::CMBRPartitionTable(CMBRPartitionTable&& other) noexcept = default;
CMBRPartitionTable& CMBRPartitionTable::operator=(const CMBRPartitionTable& other) = default;
CMBRPartitionTable& CMBRPartitionTable::operator=(CMBRPartitionTable&& other) noexcept = default;
CMBRPartitionTable::~CMBRPartitionTable() = default;

unsigned int CMBRPartitionTable::getSignature() const { return signature; }

// The digits from the last one up, so that no leading zero is written, as wide text, which the string takes as it
// is; printf's "%x" costs several times as much.
tavo::String CMBRPartitionTable::getDiskSignatureString() const {
  static const wchar_t kHexDigits[] = L"0123456789abcdef";
  wchar_t digits[2 * sizeof(signature) + 1];
  wchar_t* first = digits + sizeof(digits) / sizeof(digits[0]) - 1;
  *first = L'\0';
  unsigned int rest = signature;
  do {
    *--first = kHexDigits[rest & 0x0F];
    rest >>= 4;
  } while (rest != 0);
  return tavo::String(first);
}

CGPTPartitionTable::CGPTPartitionTable(tavo::CUniqueID gptDiskID) : CPartitionTable(TYPE_GPT), diskID(gptDiskID) {}

CGPTPartitionTable::CGPTPartitionTable(const CGPTPartitionTable& other) = default;
CGPTPartitionTable::CGPTPartitionTable(CGPTPartitionTable&& other) noexcept = default;
CGPTPartitionTable& CGPTPartitionTable::operator=(const CGPTPartitionTable& other) = default;
CGPTPartitionTable& CGPTPartitionTable::operator=(CGPTPartitionTable&& other) noexcept = default;
CGPTPartitionTable::~CGPTPartitionTable() = default;

tavo::CUniqueID CGPTPartitionTable::getGPTDiskID() const { return diskID; }

tavo::String CGPTPartitionTable::getDiskSignatureString() const { return diskID.toString(); }

}  // namespace quarn
