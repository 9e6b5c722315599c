#include "base/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

#include "base/error.h"

namespace backroom {
namespace {

std::string& CodePageName() {
  static std::string name = "CP950";
  return name;
}

// One converter per direction, opened lazily and reused: opening iconv costs far more than a
// short conversion.
class Converter {
 public:
  Converter(std::string to, std::string from) : to_(std::move(to)), from_(std::move(from)) {}
  ~Converter() { Close(); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  iconv_t Handle() {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      cd_ = iconv_open(to_.c_str(), from_.c_str());
      if (cd_ == reinterpret_cast<iconv_t>(-1))
        Raise(kErrInvalidCall, "code page " + (to_ == "UTF-8" ? from_ : to_) + " is not available");
    } else {
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    }
    return cd_;
  }
  void Reset(std::string to, std::string from) {
    Close();
    to_ = std::move(to);
    from_ = std::move(from);
  }

 private:
  void Close() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    cd_ = reinterpret_cast<iconv_t>(-1);
  }
  std::string to_, from_;
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

std::mutex gConvertMutex;
Converter& ToAnsiConverter() {
  static Converter c(CodePageName(), "UTF-8");
  return c;
}
Converter& FromAnsiConverter() {
  static Converter c("UTF-8", CodePageName());
  return c;
}

// Length of the UTF-8 sequence starting at p (1 for a stray byte).
size_t Utf8SequenceLength(const char* p, size_t left) {
  const auto c = static_cast<unsigned char>(*p);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  return n <= left ? n : 1;
}

// Converts in, replacing each unconvertible piece with "?". skipUtf8 tells how long a bad piece of
// the input is: a whole UTF-8 character when converting from UTF-8, one byte otherwise.
std::string Convert(Converter& converter, std::string_view in, bool fromUtf8, bool* lossless) {
  std::lock_guard lock(gConvertMutex);
  iconv_t cd = converter.Handle();
  std::string out;
  out.reserve(in.size() * 3 / 2 + 8);
  char buffer[1024];
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  if (lossless) *lossless = true;
  while (srcLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, dst - buffer);
    if (rc != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (an incomplete sequence at the end): replace one piece and go on.
    if (lossless) *lossless = false;
    size_t skip = fromUtf8 ? Utf8SequenceLength(src, srcLeft) : 1;
    out.push_back('?');
    src += skip;
    srcLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* dst = buffer;
  size_t dstLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  out.append(buffer, dst - buffer);
  return out;
}

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

void SetAnsiCodePage(const std::string& name) {
  std::lock_guard lock(gConvertMutex);
  CodePageName() = name;
  ToAnsiConverter().Reset(name, "UTF-8");
  FromAnsiConverter().Reset("UTF-8", name);
}

const std::string& AnsiCodePage() { return CodePageName(); }

std::string ToAnsi(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  return Convert(ToAnsiConverter(), utf8, true, nullptr);
}

std::string FromAnsi(std::string_view ansi) {
  if (IsAscii(ansi)) return std::string(ansi);
  return Convert(FromAnsiConverter(), ansi, false, nullptr);
}

bool FitsAnsi(std::string_view utf8) {
  if (IsAscii(utf8)) return true;
  bool lossless = true;
  Convert(ToAnsiConverter(), utf8, true, &lossless);
  return lossless;
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    if (n == 2 && c < 0xC2) return false;  // overlong
    i += n;
  }
  return true;
}

}  // namespace backroom
