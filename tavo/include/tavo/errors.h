// Errors: CError and its family, their properties, and the system's own errors.
#pragma once

#include <tavo/export.h>
#include <tavo/string.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavo {

// Ordered key/value texts that describe where an error arose.
class TAVO_API CProps {
 public:
  CProps();
  // Appends a pair, keeping an existing key too; returns the props for chaining.
  CProps& add(const String& key, const String& value);
  std::size_t getCount() const;
  const String& getKey(std::size_t index) const;
  const String& getValue(std::size_t index) const;
  // The value of the first pair with this key, or an empty string.
  String get(const String& key) const;
  bool has(const String& key) const;
  // "key=value, key=value" in order; empty when there are none.
  String toString() const;

 private:
  std::vector<std::pair<String, String>> pairs;
};

// Base of every error the libraries throw; thrown by value and caught by reference.
class TAVO_API CError : public std::exception {
 public:
  explicit CError(const String& message, const String& details = String(), std::int64_t code = -1,
                  const CProps& props = CProps(), const CError* inner = nullptr);
  CError(const CError& other);
  CError& operator=(const CError& other);
  ~CError() override;

  // The message in UTF-8.
  const char* what() const noexcept override;
  const String& getMessage() const;
  // The second text: further detail, often empty.
  const String& getDetails() const;
  std::int64_t getCode() const;
  const CProps& getProps() const;
  // The error this one was raised from, or null.
  const CError* getInner() const;
  // The message, then the details and the props in parentheses when there are any: one line for a person.
  String toString() const;
  virtual CError* clone() const;

 private:
  String message;
  String details;
  std::int64_t code;
  CProps props;
  std::shared_ptr<const CError> inner;
  std::string whatText;
};

// A caller passed an argument the function refuses; the message names the function.
class TAVO_API CInvalidArgError : public CError {
 public:
  CInvalidArgError(const String& functionName, const String& message, const CProps& props = CProps());
  const String& getFunctionName() const;
  CError* clone() const override;

 private:
  String functionName;
};

// A path that cannot name what it should.
class TAVO_API CBadPathError : public CError {
 public:
  CBadPathError(const String& path, const String& message);
  const String& getPath() const;
  CError* clone() const override;

 private:
  String path;
};

// An enumerator or index that is not on an element.
class TAVO_API CBadCollPositionError : public CError {
 public:
  explicit CBadCollPositionError(const String& function);
  CError* clone() const override;
};

// A failing system call: the code is the system's error code and the message the system's own text for it. Where
// the code is the thread's last error and stands for a host errno (a Linux host), the message is the host's text
// for that errno (strerror) and the props end with "errno" = its number; the code stays the Windows one.
class TAVO_API CSysError : public CError {
 public:
  CSysError(std::uint32_t systemCode, const CProps& props);
  std::uint32_t getSystemCode() const;
  CError* clone() const override;

 private:
  CSysError(std::uint32_t systemCode, const CProps& props, int hostErrno);
};

// The calling thread's last system error code (GetLastError).
TAVO_API std::uint32_t getLastSysError();
// The system's message text for a code, without a trailing line break.
TAVO_API String getSysErrorMessage(std::uint32_t systemCode);
// Throws CSysError for the code with the props; never returns.
[[noreturn]] TAVO_API void throwSysError(std::uint32_t systemCode, const CProps& props);

}  // namespace tavo
