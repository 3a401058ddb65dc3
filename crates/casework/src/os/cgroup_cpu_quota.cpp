// The CPU quota of the process's cgroup: /proc/self/cgroup names the process's
// cgroups, /proc/self/mountinfo tells where their hierarchies are mounted, and
// the quota files of the cgroup and of its parents give the smallest quota.
#include "os/cgroup_cpu_quota.hpp"

#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "os/cpu_limits.hpp"
#include "os/small_file.hpp"

namespace casework::os {
namespace {

namespace fs = std::filesystem;

// The pieces of `text` between the separators `separator`, empty ones too.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const auto at = text.find(separator);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

// The words of `text` between blanks, tabs and line breaks.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> found;
  constexpr std::string_view kSpace = " \t\n\r";
  for (auto start = text.find_first_not_of(kSpace); start != std::string_view::npos;
       start = text.find_first_not_of(kSpace, start)) {
    const auto end = text.find_first_of(kSpace, start);
    found.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end;
  }
  return found;
}

// A decimal number of digits only.
std::optional<std::uint64_t> number(std::string_view word) {
  if (word.empty() || word.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc{} || end != word.data() + word.size()) return std::nullopt;
  return value;
}

// The names of a cgroup path ("/a/b" -> a, b); absent when it climbs ("..").
std::optional<std::vector<std::string_view>> path_names(std::string_view path) {
  std::vector<std::string_view> names;
  for (const auto name : split(path, '/')) {
    if (name.empty() || name == ".") continue;
    if (name == "..") return std::nullopt;
    names.push_back(name);
  }
  return names;
}

// A mountinfo field with its octal escapes ("\040" for a blank) undone.
std::string unescape(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const auto digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string_view::npos) {
        out.push_back(static_cast<char>(((digits[0] - '0') << 6) | ((digits[1] - '0') << 3) |
                                        (digits[2] - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

// A cgroup hierarchy as mounted: the cgroup at its top, and where it is.
struct Mount {
  std::string top;
  std::string point;
};

// The process's cgroups, each by its path in its hierarchy.
struct ProcessCgroups {
  std::optional<std::string> unified;  // cgroup v2
  std::optional<std::string> cpu;      // cgroup v1's hierarchy with the cpu controller
};

bool has_word(std::string_view list, std::string_view word) {
  for (const auto item : split(list, ',')) {
    if (item == word) return true;
  }
  return false;
}

ProcessCgroups process_cgroups(std::string_view text) {
  ProcessCgroups found;
  for (const auto line : split(text, '\n')) {
    // ID:CONTROLLERS:PATH, where the path may hold colons of its own.
    const auto first = line.find(':');
    if (first == std::string_view::npos) continue;
    const auto second = line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const auto id = line.substr(0, first);
    const auto controllers = line.substr(first + 1, second - first - 1);
    const std::string path(line.substr(second + 1));
    if (id == "0" && controllers.empty()) {
      if (!found.unified) found.unified = path;
    } else if (has_word(controllers, "cpu")) {
      if (!found.cpu) found.cpu = path;
    }
  }
  return found;
}

// The mounts of the two hierarchies, from mountinfo's lines ("ID PARENT
// MAJOR:MINOR TOP POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS").
struct Mounts {
  std::optional<Mount> unified;
  std::optional<Mount> cpu;
};

// The fields of a mountinfo line that tell a cgroup mount: separated by single
// blanks (two blanks make an empty field), the line's first "-" from the
// seventh field on ends the optional fields.
struct MountFields {
  std::string_view top;
  std::string_view point;
  std::optional<std::string_view> type;
  std::optional<std::string_view> super_options;
};

MountFields mount_fields(std::string_view line) {
  MountFields fields;
  std::optional<std::size_t> dash;
  for (std::size_t index = 0;; ++index) {
    const auto at = line.find(' ');
    const std::string_view field = line.substr(0, at);
    if (index == 3) fields.top = field;
    if (index == 4) fields.point = field;
    if (!dash && index >= 6 && field == "-") dash = index;
    if (dash && index == *dash + 1) fields.type = field;
    if (dash && index == *dash + 3) fields.super_options = field;
    if (at == std::string_view::npos) return fields;
    line.remove_prefix(at + 1);
  }
}

// Each line, walked without keeping a list of them: mountinfo has a line for
// every mount of the system.
Mounts mounts(std::string_view text) {
  Mounts found;
  while (true) {
    const auto end = text.find('\n');
    const MountFields fields = mount_fields(text.substr(0, end));
    if (fields.type == "cgroup2") {
      if (!found.unified) found.unified = Mount{unescape(fields.top), unescape(fields.point)};
    } else if (fields.type == "cgroup" && fields.super_options &&
               has_word(*fields.super_options, "cpu")) {
      if (!found.cpu) found.cpu = Mount{unescape(fields.top), unescape(fields.point)};
    }
    if (end == std::string_view::npos) return found;
    text.remove_prefix(end + 1);
  }
}

// `absolute` (a path of the system's tree) inside the tree at `root`.
fs::path under(const fs::path& root, std::string_view absolute) {
  fs::path out = root;
  for (const auto name : split(absolute, '/')) {
    if (!name.empty()) out /= fs::path(std::string(name));
  }
  return out;
}

// The directories of the cgroup `path` and of its parents in the hierarchy
// `mount`, the top of the mount first. A cgroup outside the mounted part
// leaves the top of the mount alone.
std::vector<fs::path> cgroup_directories(const fs::path& root, const Mount& mount,
                                         std::string_view path) {
  fs::path directory = under(root, mount.point);
  std::vector<fs::path> directories{directory};
  const auto names = path_names(path);
  const auto top = path_names(mount.top);
  if (!names || !top || top->size() > names->size()) return directories;
  for (std::size_t i = 0; i < top->size(); ++i) {
    if ((*top)[i] != (*names)[i]) return directories;
  }
  for (std::size_t i = top->size(); i < names->size(); ++i) {
    directory /= fs::path(std::string((*names)[i]));
    directories.push_back(directory);
  }
  return directories;
}

void keep_smallest(std::optional<std::size_t>& smallest, std::optional<std::size_t> quota) {
  if (quota && (!smallest || *quota < *smallest)) smallest = quota;
}

std::optional<std::size_t> unified_quota(const fs::path& directory) {
  const auto text = read_small_file(directory / "cpu.max");
  return text ? parse_cpu_max(*text) : std::nullopt;
}

std::optional<std::size_t> cfs_quota(const fs::path& directory) {
  const auto quota = read_small_file(directory / "cpu.cfs_quota_us");
  if (!quota) return std::nullopt;
  const auto period = read_small_file(directory / "cpu.cfs_period_us");
  return period ? parse_cfs_quota(*quota, *period) : std::nullopt;
}

}  // namespace

std::optional<std::size_t> parse_cpu_max(std::string_view text) {
  const auto fields = words(text);
  if (fields.size() != 2 || fields[0] == "max") return std::nullopt;
  const auto quota = number(fields[0]);
  const auto period = number(fields[1]);
  if (!quota || !period) return std::nullopt;
  return cpus_of_quota(*quota, *period);
}

std::optional<std::size_t> parse_cfs_quota(std::string_view quota, std::string_view period) {
  const auto quota_words = words(quota);
  const auto period_words = words(period);
  if (quota_words.size() != 1 || period_words.size() != 1) return std::nullopt;
  const auto microseconds = number(quota_words[0]);
  const auto every = number(period_words[0]);
  if (!microseconds || !every) return std::nullopt;  // -1 among them: no quota
  return cpus_of_quota(*microseconds, *every);
}

std::optional<std::size_t> cgroup_cpu_quota(const fs::path& root) {
  const auto cgroup_text = read_small_file(under(root, "/proc/self/cgroup"));
  if (!cgroup_text) return std::nullopt;
  const ProcessCgroups cgroups = process_cgroups(*cgroup_text);
  if (!cgroups.unified && !cgroups.cpu) return std::nullopt;

  Mounts found;
  if (const auto mountinfo = read_small_file(under(root, "/proc/self/mountinfo"))) {
    found = mounts(*mountinfo);
  }
  std::optional<std::size_t> smallest;
  if (cgroups.unified) {
    const Mount mount = found.unified.value_or(Mount{"/", "/sys/fs/cgroup"});
    for (const auto& directory : cgroup_directories(root, mount, *cgroups.unified)) {
      keep_smallest(smallest, unified_quota(directory));
    }
  }
  if (cgroups.cpu) {
    // Without its mount in mountinfo, the places where systems mount it.
    std::vector<Mount> places;
    if (found.cpu) {
      places.push_back(*found.cpu);
    } else {
      places = {Mount{"/", "/sys/fs/cgroup/cpu,cpuacct"}, Mount{"/", "/sys/fs/cgroup/cpu"}};
    }
    for (const auto& mount : places) {
      for (const auto& directory : cgroup_directories(root, mount, *cgroups.cpu)) {
        keep_smallest(smallest, cfs_quota(directory));
      }
    }
  }
  return smallest;
}

}  // namespace casework::os
