// CError and its family, their props, and the system's own error codes and texts.
#include <tavo/errors.h>

#include <winapi/winapi.h>

#include <cstring>
#include <string>

namespace tavo {

namespace {

// Errors carry a message, details, a numeric code, key and value props and optionally a copy of
// the error behind them. The derived errors fill these through the CError constructor and override
// clone, so an error can be copied whole through a CError pointer. A system failure starts as a
// code: throwSysError wraps it in a CSysError, whose message comes from getSysErrorMessage.
const std::size_t kSysMessageUnits = 512;

bool isTrailingSpace(char16_t unit) { return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n'; }

// The host's errno behind the code when the code is the thread's last error, else 0.
int hostErrnoOf(std::uint32_t systemCode) { return GetLastError() == systemCode ? GetLastHostErrno() : 0; }

// The host's own words for its errno; a host that fails with errno values reads them better than Windows' texts.
String sysErrorText(std::uint32_t systemCode, int hostErrno) {
  return hostErrno != 0 ? String(std::strerror(hostErrno)) : getSysErrorMessage(systemCode);
}

CProps withHostErrno(CProps props, int hostErrno) {
  if (hostErrno != 0) {
    props.add("errno", String::format("%d", hostErrno));
  }
  return props;
}

}  // namespace

CProps::CProps() {}

// Returns itself so that calls chain. A key added twice is stored twice, and get answers the
// first.
CProps& CProps::add(const String& key, const String& value) {
  pairs.emplace_back(key, value);
  return *this;
}

std::size_t CProps::getCount() const { return pairs.size(); }

const String& CProps::getKey(std::size_t index) const { return pairs.at(index).first; }

const String& CProps::getValue(std::size_t index) const { return pairs.at(index).second; }

// An absent key and a key with an empty value both give an empty text; only has tells them apart.
String CProps::get(const String& key) const {
  for (const auto& pair : pairs) {
    if (pair.first == key) {
      return pair.second;
    }
  }
  return String();
}

bool CProps::has(const String& key) const {
  for (const auto& pair : pairs) {
    if (pair.first == key) {
      return true;
    }
  }
  return false;
}

String CProps::toString() const {
  String text;
  for (std::size_t index = 0; index < pairs.size(); ++index) {
    if (index != 0) {
      text += ", ";
    }
    text += pairs[index].first + "=" + pairs[index].second;
  }
  return text;
}

// The inner error is cloned, so the caller's own may be destroyed afterwards. The UTF-8 text is
// made here because what is noexcept and returns a pointer that must stay valid after the call.
CError::CError(const String& errorMessage, const String& errorDetails, std::int64_t errorCode,
               const CProps& errorProps, const CError* innerError)
    : message(errorMessage),
      details(errorDetails),
      code(errorCode),
      props(errorProps),
      inner(innerError == nullptr ? nullptr : innerError->clone()),
      whatText(errorMessage.toUTF8()) {}

CError::CError(const CError& other) = default;

CError& CError::operator=(const CError& other) = default;

CError::~CError() = default;

const char* CError::what() const noexcept { return whatText.c_str(); }

const String& CError::getMessage() const { return message; }

const String& CError::getDetails() const { return details; }

std::int64_t CError::getCode() const { return code; }

const CProps& CError::getProps() const { return props; }

const CError* CError::getInner() const { return inner.get(); }

// Details come before the props: message "Read failed", details "disk 1" and prop path=C give
// "Read failed (disk 1; path=C)". The inner error is left out.
String CError::toString() const {
  String context = details;
  if (props.getCount() != 0) {
    if (!context.isEmpty()) {
      context += "; ";
    }
    context += props.toString();
  }
  return context.isEmpty() ? message : message + " (" + context + ")";
}

// The caller owns the copy. A derived class without its own override would be cut down to a plain
// CError here.
CError* CError::clone() const { return new CError(*this); }

CInvalidArgError::CInvalidArgError(const String& refusingFunction, const String& errorMessage,
                                   const CProps& errorProps)
    : CError(errorMessage, String(), -1, errorProps), functionName(refusingFunction) {}

const String& CInvalidArgError::getFunctionName() const { return functionName; }

CError* CInvalidArgError::clone() const { return new CInvalidArgError(*this); }

CBadPathError::CBadPathError(const String& badPath, const String& errorMessage)
    : CError(errorMessage, String(), -1, CProps().add("path", badPath)), path(badPath) {}

const String& CBadPathError::getPath() const { return path; }

CError* CBadPathError::clone() const { return new CBadPathError(*this); }

CBadCollPositionError::CBadCollPositionError(const String& function)
    : CError("The position is not on an element", String(), -1, CProps().add("function", function)) {}

CError* CBadCollPositionError::clone() const { return new CBadCollPositionError(*this); }

CSysError::CSysError(std::uint32_t systemCode, const CProps& errorProps)
    : CSysError(systemCode, errorProps, hostErrnoOf(systemCode)) {}

CSysError::CSysError(std::uint32_t systemCode, const CProps& errorProps, int hostErrno)
    : CError(sysErrorText(systemCode, hostErrno), String(), systemCode, withHostErrno(errorProps, hostErrno)) {}

std::uint32_t CSysError::getSystemCode() const { return static_cast<std::uint32_t>(getCode()); }

CError* CSysError::clone() const { return new CSysError(*this); }

std::uint32_t getLastSysError() { return GetLastError(); }

String getSysErrorMessage(std::uint32_t systemCode) {
  WCHAR buffer[kSysMessageUnits] = {};
  // Inserts are ignored because no arguments are passed for placeholders such as %1. On failure
  // the length is 0, which leads to the numbered text below.
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, systemCode, 0,
                                buffer, static_cast<DWORD>(kSysMessageUnits), nullptr);
  std::u16string units = toU16String(buffer, length < kSysMessageUnits ? length : 0);
  // System messages usually end in a line break, which would split a message that has props
  // appended.
  while (!units.empty() && isTrailingSpace(units.back())) {
    units.pop_back();
  }
  if (units.empty()) {
    return "System error " + String::fromUInt64(systemCode);
  }
  return String::fromUTF16(units.data(), units.size());
}

void throwSysError(std::uint32_t systemCode, const CProps& props) { throw CSysError(systemCode, props); }

}  // namespace tavo
