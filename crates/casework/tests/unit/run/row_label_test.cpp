// The labels of a case per row: a member that names the row, a whole number, else the index.
#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "casework/casework.hpp"

namespace row_label {
namespace {

using casework::IndexLabel;
using casework::detail::RowFamily;

struct Named {
  std::string_view name;
};
struct Labelled {
  const char* label;
};
struct Plain {
  int value;
};
enum class Colour { red, green };

template <class Table>
std::vector<std::string> labels(const Table& table) {
  std::vector<std::string> out;
  const auto& family = RowFamily<Table, IndexLabel>::family;
  for (std::size_t i = 0; i < family.count(&table); ++i) out.push_back(family.label(&table, i));
  return out;
}

TC(names_rows_by_member_by_whole_number_else_by_index) {
  const Named named[] = {{"first"}, {"second"}};
  casework::soft::eq(labels(named), std::vector<std::string>{"first", "second"});
  const Labelled labelled[] = {{"a"}, {"b"}};
  casework::soft::eq(labels(labelled), std::vector<std::string>{"a", "b"});
  const std::array<std::size_t, 3> sizes{15, 16, 4097};
  casework::soft::eq(labels(sizes), std::vector<std::string>{"15", "16", "4097"});
  const std::vector<int> signed_numbers{-1, 0, 7};
  casework::soft::eq(labels(signed_numbers), std::vector<std::string>{"-1", "0", "7"});
  // Neither a name nor a number a reader would take for one: the index.
  const bool flags[] = {true, false};
  casework::soft::eq(labels(flags), std::vector<std::string>{"0", "1"});
  const char letters[] = {'x', 'y'};
  casework::soft::eq(labels(letters), std::vector<std::string>{"0", "1"});
  const Colour colours[] = {Colour::green, Colour::red};
  casework::soft::eq(labels(colours), std::vector<std::string>{"0", "1"});
  const Plain plain[] = {{5}, {6}};
  casework::soft::eq(labels(plain), std::vector<std::string>{"0", "1"});
}

constexpr int kSizes[] = {1, 64, 1000};

// The row cases of a table of numbers are named by them.
TC(runs_each_number_as_its_own_case, casework::rows(kSizes)) {
  const int size = casework::row(kSizes);
  casework::check(size == 1 || size == 64 || size == 1000, "a row of the table");
}

}  // namespace
}  // namespace row_label
