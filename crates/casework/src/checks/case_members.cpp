// What a case body asks about the member of a case family it runs as: its row, a type's name.
#include <source_location>
#include <string>
#include <string_view>

#include "casework/checks.hpp"
#include "casework/define.hpp"
#include "checks/thread_context.hpp"

namespace casework::detail {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

}  // namespace

std::size_t current_row(const void* rows, std::source_location at) {
  const checks::CaseContext* context = checks::current_context();
  if (context == nullptr || context->rows != rows) {
    fail_check("casework::row(): the running case is not a case per row of this table", at);
  }
  return context->member;
}

std::string readable_type_name(std::string_view signature) {
  // GCC: "... type_signature() [with T = int]"; Clang: "... [T = int]".
  const std::size_t open = signature.find("T = ");
  if (open == std::string_view::npos) return std::string(signature);
  std::string_view name = signature.substr(open + 4);
  if (const std::size_t end = name.find_first_of(";]"); end != std::string_view::npos) {
    name = name.substr(0, end);
  }
  std::string text(name);
  replace_all(text, "std::__cxx11::", "std::");
  replace_all(text, "std::__1::", "std::");
  replace_all(text, "std::basic_string<char>", "std::string");
  replace_all(text, "std::basic_string_view<char>", "std::string_view");
  replace_all(text, "std::basic_string<char, std::char_traits<char>, std::allocator<char> >",
              "std::string");
  replace_all(text, "std::basic_string_view<char, std::char_traits<char> >", "std::string_view");
  // The compiler's names of the integer types, as sources write them.
  replace_all(text, "long long unsigned int", "unsigned long long");
  replace_all(text, "long long int", "long long");
  replace_all(text, "long unsigned int", "unsigned long");
  replace_all(text, "short unsigned int", "unsigned short");
  replace_all(text, "long int", "long");
  replace_all(text, "short int", "short");
  replace_all(text, " >", ">");
  return text;
}

}  // namespace casework::detail
