#pragma once
// Whole-file load and save for text holders, a line reader for byte files, and other small file writers.
#include <array>
#include <string>

namespace backroom {

// Anything that shows a text and can be given one (a text box of a window, a buffer in tests).
class TextHolder {
 public:
  virtual ~TextHolder() = default;
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;
};

// Replaces the file by an empty one; failures are ignored.
void ClearFile(const std::string& path);
// The holder shows the file's text, decoded from the ANSI code page. Failure: ShowErrLog.
void TxtLoadFile(const std::string& path, TextHolder& box);
// The file (created or truncated) holds the holder's text in the ANSI code page, no line end added.
void TxtSaveFile(const std::string& path, const TextHolder& box);

// A file opened for reading its bytes in order: what ReadLine reads from.
class ByteFile {
 public:
  ByteFile() = default;
  // Opens at once; raises a Failure when the file cannot be opened.
  explicit ByteFile(const std::string& path) { Open(path); }
  ~ByteFile() { Close(); }
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;

  void Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // The next byte (0 to 255) and moves past it, or -1 at the end. Raises a Failure when the file
  // is not open or cannot be read.
  int Get() { return pos_ < len_ || Fill() ? static_cast<unsigned char>(buf_[pos_++]) : -1; }
  // The next byte without moving, -1 at the end.
  int Peek() { return pos_ < len_ || Fill() ? static_cast<unsigned char>(buf_[pos_]) : -1; }
  bool AtEnd() { return Peek() < 0; }

 private:
  bool Fill();

  int fd_ = -1;
  std::string path_;
  std::array<char, 65536> buf_{};
  size_t pos_ = 0, len_ = 0;
};

// One line of a byte file: bytes up to CR LF or the end. A CR without LF and a NUL each become a blank.
// True with the bytes in line; false at the end (line untouched) and at an empty line (line = "").
// Failure: ShowErrLog("ReadLine"), false.
bool ReadLine(ByteFile& file, std::string& line);

// Appends the text as UTF-16LE code units (no byte-order mark) and the bytes 13 10; creates the file
// when missing. True when written; failure: ShowErrLog, false.
bool basBase_WriteStrCode(const std::string& text, const std::string& path);

}  // namespace backroom
