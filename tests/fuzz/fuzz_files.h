// What the fuzz targets of file readers share: a scratch folder of this
// process with small valid inputs to pair the fuzzed one with, and a check
// that a page's data is JSON.
#pragma once

#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace varnok::fuzz {

// A folder of this process's own, made once and removed at its end, with:
//   net.txt     a small network in varnok's format (8 nodes, 9 edges)
//   cover.txt   a cover of it in ids;  labels.txt  its prepare labels
//   par.txt     the parameters the checkpoint target saves with
class ScratchFolder {
 public:
  ScratchFolder() {
    // Fuzzing jobs of one machine each get a folder of their own.
    path_ = std::filesystem::temp_directory_path() /
            ("varnok-fuzz-" + std::to_string(std::random_device{}()) + "-" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(path_);
    put("net.txt", "0\t1\n1\t2\n0\t2\n2\t3\n3\t4\n4\t5\n5\t6\n4\t6\n6\t7\n");
    put("cover.txt", "0\t1\t2\t\n2\t3\t\n4\t5\t6\t\n6\t7\t\n");
    put("labels.txt", "0\ta\n1\tb\n2\tc\n3\td\n4\te\n5\tf\n6\tg\n7\th\n");
    put("par.txt", "0\n2\n0.8\n0.2\n3\n1\n");
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  void put(const char* name, std::string_view content) const {
    std::ofstream(path_ / name, std::ios::binary) << content;
  }
  std::filesystem::path path_;
};

inline const std::filesystem::path& scratch() {
  static const ScratchFolder folder;
  return folder.path();
}

// Path of a file of the scratch folder.
inline std::string inScratch(const char* name) { return (scratch() / name).string(); }

// What the tools print on standard output goes nowhere while fuzzing.
inline void silenceStandardOutput() {
#if defined(_WIN32)
  static const bool silenced = std::freopen("NUL", "w", stdout) != nullptr;
#else
  static const bool silenced = std::freopen("/dev/null", "w", stdout) != nullptr;
#endif
  (void)silenced;
}

// Writes the fuzzed bytes to `name` in the scratch folder; returns its path.
inline std::string writeInput(const char* name, const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path path = scratch() / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path.string();
}

inline std::string readScratch(const char* name) {
  std::ifstream in(scratch() / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether `text` is one JSON value and nothing else (RFC 8259's grammar;
// nesting bounded, as the page's data nests a few levels).
class JsonChecker {
 public:
  explicit JsonChecker(std::string_view text) : text_(text) {}
  bool valid() {
    space();
    if (!value(0)) return false;
    space();
    return at_ == text_.size();
  }

 private:
  bool value(int depth) {
    if (depth > 64 || at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '{') return container(depth, '}', true);
    if (c == '[') return container(depth, ']', false);
    if (c == '"') return string();
    if (c == '-' || (c >= '0' && c <= '9')) return number();
    for (const std::string_view word : {"true", "false", "null"}) {
      if (text_.substr(at_, word.size()) == word) {
        at_ += word.size();
        return true;
      }
    }
    return false;
  }
  bool container(int depth, char close, bool object) {
    ++at_;
    space();
    if (at_ < text_.size() && text_[at_] == close) return ++at_, true;
    while (true) {
      if (object) {
        if (at_ >= text_.size() || text_[at_] != '"' || !string()) return false;
        space();
        if (at_ >= text_.size() || text_[at_++] != ':') return false;
        space();
      }
      if (!value(depth + 1)) return false;
      space();
      if (at_ >= text_.size()) return false;
      if (text_[at_] == close) return ++at_, true;
      if (text_[at_++] != ',') return false;
      space();
    }
  }
  bool string() {
    ++at_;
    while (at_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c == '\\') {
        if (at_ >= text_.size()) return false;
        const char escape = text_[at_++];
        if (escape == 'u') {
          for (int k = 0; k < 4; ++k, ++at_)
            if (at_ >= text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[at_]))) return false;
        } else if (std::string_view("\"\\/bfnrt").find(escape) == std::string_view::npos) {
          return false;
        }
      }
    }
    return false;
  }
  bool number() {
    if (text_[at_] == '-') ++at_;
    const auto digits = [&] {
      const std::size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ > from;
    };
    if (at_ < text_.size() && text_[at_] == '0') {
      ++at_;  // a leading zero stands alone
    } else if (!digits()) {
      return false;
    }
    if (at_ < text_.size() && text_[at_] == '.' && (++at_, !digits())) return false;
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!digits()) return false;
    }
    return true;
  }
  void space() {
    while (at_ < text_.size() && std::string_view(" \t\n\r").find(text_[at_]) != std::string_view::npos) ++at_;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// The data of a page that report wrote: between its data script's tags.
inline std::string_view pageData(std::string_view page) {
  constexpr std::string_view kOpen = "<script type=\"application/json\" id=\"run-data\">";
  const std::size_t start = page.find(kOpen);
  if (start == std::string_view::npos) return {};
  const std::size_t end = page.find("</script>", start);
  return page.substr(start + kOpen.size(), end - start - kOpen.size());
}

}  // namespace varnok::fuzz
