// MemorySource: a ByteSource over bytes in memory, and helpers that lay out little-endian fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "trace/symbols_source.hpp"

namespace casework::trace {

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::vector<std::byte> bytes) : bytes_(std::move(bytes)) {}

  std::uint64_t size() const override { return bytes_.size(); }

  bool read_at(std::uint64_t offset, std::span<std::byte> out) const override {
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
    if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return true;
  }

 private:
  std::vector<std::byte> bytes_;
};

// Writes the low `width` bytes of `value` at `at`, growing `bytes` as needed.
inline void put_le(std::vector<std::byte>& bytes, std::size_t at, std::uint64_t value,
                   std::size_t width) {
  if (bytes.size() < at + width) bytes.resize(at + width);
  for (std::size_t i = 0; i < width; ++i) {
    bytes[at + i] = static_cast<std::byte>((value >> (8 * i)) & 0xff);
  }
}

inline void put_text(std::vector<std::byte>& bytes, std::size_t at, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    put_le(bytes, at + i, static_cast<unsigned char>(text[i]), 1);
  }
}

}  // namespace casework::trace
